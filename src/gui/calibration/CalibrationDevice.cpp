/*
 * Carries out the calibration's device requests against the global delegate, frame intake, frame
 * search and settings. Commands and result reads go to the delegate, and the calibration bits come
 * from the newest status frame. The uniform picture is a still saved through StoredCalibration.
 * The reference is a preview picture taken after a fixed exposure change and a short settle, and
 * step times go to the calibration's time log.
 */
#include "gui/calibration/CalibrationDevice.h"

#include "app/LenscoreDelegate.h"
#include "capture/FrameIntake.h"
#include "capture/ROISearchDelegate.h"
#include "capture/StatusFlags.h"
#include "settings/Settings.h"

#include <wx/image.h>
#include <wx/utils.h>

namespace {
// The exposure level sent for the reference picture; kSettleMs is the pause after each exposure
// change before a preview picture is read.
constexpr int kReferenceExposure = -10;
constexpr int kSettleMs = 100;

// Keeps the level in the settings and the level sent to the delegate equal.
void SendExposure(int level)
{
    Global::g_settings.evCurrent = level;
    Global::g_camera.SetEv(level, 0);
}
}

CalibrationDevice::CalibrationDevice(const StoredCalibration& stored, std::function<void()> refreshExposure)
    : stored(stored), log(stored.TimeLogPath()), refreshExposure(std::move(refreshExposure))
{
}

bool CalibrationDevice::SendCommand(int command, int value)
{
    LenscoreDelegate& camera = Global::g_camera;
    // Only these four command numbers reach the delegate; any other returns false without sending
    // anything.
    switch (command) {
    case 0x0136: return camera.SetCmd136(value);
    case 0x0130: return camera.SetCmd130(value);
    case 0x0131: return camera.SetCmd131(value);
    case 0x0132: return camera.SetCmd132(value);
    default: return false;
    }
}

bool CalibrationDevice::ReadResult(int& result)
{
    return Global::g_camera.ReadValueFE(result);
}

int CalibrationDevice::CalibrationBits()
{
    return Global::g_intake.latest.Peek().CalibrationBits();
}

CalibrationStep::Uniform CalibrationDevice::TakeUniform()
{
    LenscoreDelegate& camera = Global::g_camera;
    if (!camera.RequestStill())
        return CalibrationStep::Uniform::NoStill;
    wxImage picture;
    // ResetStill follows every grab, whatever the picture turned out to be.
    camera.GrabStillImage(picture);
    camera.ResetStill();
    if (!picture.IsOk())
        return CalibrationStep::Uniform::Unusable;
    if (stored.SaveUniform(picture).empty())
        return CalibrationStep::Uniform::NotSaved;
    // The unrotated picture is the one saved; the rotated copy only decides between Saved and
    // Unusable.
    return picture.Rotate90(true).IsOk() ? CalibrationStep::Uniform::Saved : CalibrationStep::Uniform::Unusable;
}

bool CalibrationDevice::IsPlusModel()
{
    return Global::g_camera.IsPlusModel() != 0;
}

bool CalibrationDevice::RenewSearchParams()
{
    // With algoCalibParams set, the frame search is recalibrated from the newest raw display
    // picture first, and any failure there returns false before the exposure is refreshed; at zero
    // only the exposure is refreshed.
    if (Global::g_settings.algoCalibParams != 0) {
        const DisplayRecord::Snapshot shot = Global::g_intake.display.Take();
        if (!shot.raw || !shot.raw->IsOk() || !Global::g_roiSearch.CalibrateSearch(*shot.raw))
            return false;
    }
    refreshExposure();
    return true;
}

// A dark preview picture, taken at the reference exposure; the setting keeps that
// exposure until a pass finds a picture.
CalibrationRun::Reference CalibrationDevice::TakeReference()
{
    const int remembered = Global::g_settings.evCurrent;
    SendExposure(kReferenceExposure);
    Global::g_camera.SetCmd117(kReferenceExposure, 0);
    wxMilliSleep(kSettleMs);
    const DisplayRecord::Snapshot shot = Global::g_intake.display.Take();
    if (!shot.raw || !shot.raw->IsOk())
        return CalibrationRun::Reference::NoPicture;
    // The setting gets its earlier level back before the save is tried, but level 0 is sent to the
    // delegate only after a successful save.
    Global::g_settings.evCurrent = remembered;
    if (!stored.SaveLscTable(*shot.raw))
        return CalibrationRun::Reference::NotSaved;
    SendExposure(0);
    wxMilliSleep(kSettleMs);
    return CalibrationRun::Reference::Saved;
}

bool CalibrationDevice::Gone()
{
    // True once the device-lost flag is set or the delegate's graph is closed.
    return Global::DeviceLostFlag.Get() || Global::g_camera.IsGraphClosed();
}

void CalibrationDevice::StepTime(int step, long long milliseconds)
{
    log.Write(CalibrationTimeLog::StepLabel(step), milliseconds);
}
