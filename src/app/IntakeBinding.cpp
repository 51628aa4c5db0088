/*
 * Connects the global camera, intake and frame search to this binding's services and scanner, and
 * disconnects them again; a file-scope pointer names the binding last plugged.
 */
#include "app/IntakeBinding.h"

#include "app/LenscoreDelegate.h"
#include "capture/FrameIntake.h"
#include "capture/ImageAdjustments.h"
#include "capture/ROISearchDelegate.h"

namespace {
IntakeBinding* active = nullptr;

void ResetIntakeLostWatch()
{
    Global::g_intake.ResetLostWatch();
}
}

IntakeBinding::~IntakeBinding()
{
    Unplug();
}

IntakeBinding* IntakeBinding::Active()
{
    return active;
}

void IntakeBinding::Plug()
{
    Global::g_camera.SetFrameCallback(&FrameIntake::OnFrame);
    Global::g_camera.SetLostWatchReset(&ResetIntakeLostWatch);
    Global::g_intake.SetHost(&services);
    Global::g_roiSearch.SetScanner(&searchScanner);
    plugged = true;
    active = this;
}

void IntakeBinding::Unplug()
{
    if (!plugged)
        return;
    // Every hook is cleared before the destructor destroys the members it points at.
    Global::g_camera.SetFrameCallback(nullptr);
    Global::g_camera.SetLostWatchReset(nullptr);
    Global::g_intake.SetHost(nullptr);
    Global::g_roiSearch.SetScanner(nullptr);
    plugged = false;
    if (active == this)
        active = nullptr;
}

void IntakeBinding::PreviewStarted()
{
    Global::g_camera.DetectPlusModel();
    bool serialRead = false;
    const wxString serial = Global::g_camera.ReadSerialNumber(serialRead);
    Global::g_adjustments.SetSerialNumber(serialRead ? serial : wxString());
    // Reads the stored dpi and width now, while the device answers, so later failed reads fall
    // back to them.
    searchScanner.Remember();
    services.Refresh();
}
