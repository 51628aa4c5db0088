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
