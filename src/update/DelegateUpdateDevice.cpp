#include "update/DelegateUpdateDevice.h"

#include "app/LenscoreDelegate.h"

bool DelegateUpdateDevice::EnterUpdateMode()
{
    return Global::g_camera.EnterUpdateMode();
}

bool DelegateUpdateDevice::RedetectDevice()
{
    return Global::g_camera.RedetectDevice();
}

bool DelegateUpdateDevice::ReadFirmwareVersion(int& version)
{
    // The version is read when a graph is built: the one built before the update still
    // holds the old one.
    Global::g_camera.CloseGraphAndWait();
    if (!Global::g_camera.StartPreview(nullptr, nullptr))
        return false;
    version = Global::g_camera.GetFirmwareVersion();
    return true;
}
