/*
 * Runs the film capture page's calibration. OnCalibration pauses the page's watch and frame
 * search, disables the windows and calls Calibration. That step asks the take-off question, waits
 * for an empty gate, runs the CalibrationRun passes under a progress dialog, logs the time,
 * refreshes the exposure and shows the result. Each wait yields every 10 ms and stops once the
 * main window is waiting to close, with no further messages. The Host answers come from the
 * settings, the stored calibration for the digitizer's serial and the delegate's state.
 */
#include "gui/calibration/CalibrationFlow.h"

#include "app/LenscoreDelegate.h"
#include "capture/FrameIntake.h"
#include "capture/ImageAdjustments.h"
#include "gui/calibration/CalibrationDevice.h"
#include "gui/calibration/CalibrationTimeLog.h"
#include "gui/common/AppTitle.h"
#include "gui/common/CloseHold.h"
#include "gui/common/IMainWindow.h"
#include "gui/common/RollFilmCheck.h"
#include "gui/calibration/StoredCalibration.h"
#include "settings/AppPaths.h"
#include "settings/Settings.h"

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>
#include <wx/utils.h>

#include <chrono>

namespace {
constexpr std::chrono::milliseconds kGateEmptyFor{800};
constexpr std::chrono::milliseconds kGateGiveUpAfter{1600};
constexpr int kPassPauseMs = 10;

Settings& S()
{
    return Global::g_settings;
}

StoredCalibration StoredForDigitizer()
{
    // When the serial cannot be read, an empty serial is passed instead of whatever
    // ReadSerialNumber returned.
    bool read = false;
    const wxString serial = Global::g_camera.ReadSerialNumber(read);
    return StoredCalibration(Global::g_paths, read ? serial : wxString());
}

std::chrono::milliseconds Now()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}
}

bool CalibrationFlow::ForcingOff()
{
    // Only the value 1 turns forcing off here, while AskTakeOff treats any non-zero value as a
    // reason to ask.
    return S().debugNoForceCalib == 1;
}

bool CalibrationFlow::StoredCalibrationFound()
{
    return StoredForDigitizer().Complete(Global::g_camera.IsPlusModel() != 0);
}

bool CalibrationFlow::CanCalibrate()
{
    return Global::g_camera.IsBound() && !Global::g_camera.IsGraphClosed();
}

bool CalibrationFlow::Closing() const
{
    return mainWindow.CloseWaiting();
}

void CalibrationFlow::Tell(const wxString& text, long style)
{
    wxMessageDialog box(page.Window(), text, Global::AppTitle, style);
    box.ShowModal();
}

void CalibrationFlow::OnCalibration()
{
    page.StopWatchTimer();
    // On every way out: the watch runs again and the frame is located again.
    struct Restore {
        Page& page;
        ~Restore()
        {
            page.StartWatchTimer();
            page.RequestSearch();
        }
    } restore{page};
    CloseHold hold(&mainWindow);
    page.CancelSearch();
    // wxWindowDisabler disables every top-level window until it goes out of scope, so the yields
    // during the calibration cannot reach the page's controls.
    wxWindowDisabler disabled;
    Calibration(StoredForDigitizer());
}

void CalibrationFlow::Calibration(const StoredCalibration& stored)
{
    if (!AskTakeOff())
        return;
    // Any verdict other than Absent, or a close request, ends here; the message is skipped while
    // closing.
    if (!GateEmpty()) {
        if (!Closing())
            Tell(_("Roll film detected, calibration aborted."), wxOK | wxICON_INFORMATION);
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    CalibrationDevice device(stored, [this] { page.RefreshExposure(); });
    CalibrationRun run(device, Now);
    const CalibrationRun::Outcome outcome = RunCalibration(run);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // The total is logged for every outcome, an abandoned run included.
    CalibrationTimeLog(stored.TimeLogPath()).Write(CalibrationTimeLog::kTotalLabel, took.count());
    // Before the messages: their loops run the brightness poll, which would take the
    // slider's old value back over the exposure the run has set.
    page.RefreshExposure();
    if (!Closing())
        TellOutcome(outcome, run);
}

// A calibrated digitizer is asked first; an uncalibrated one is only told.
bool CalibrationFlow::AskTakeOff()
{
    // A non-zero debugNoForceCalib also leads to the Yes/No question, so a calibration started
    // after a failure can still be declined.
    if (Global::g_calibration.CalibratedThisRun() || S().debugNoForceCalib != 0) {
        wxMessageDialog ask(page.Window(),
                            _("Please take off the roll film to calibration. \n Press Yes to continue. \n Press No "
                              "to abort."),
                            Global::AppTitle, wxYES_NO | wxICON_INFORMATION);
        return ask.ShowModal() == wxID_YES;
    }
    Tell(_("Please take off the roll film to calibration."), wxOK | wxCENTRE);
    return true;
}

// 800 ms without film within 1600 ms, read from the film sensor of the newest frames.
bool CalibrationFlow::GateEmpty()
{
    RollFilmCheck check(RollFilmCheck::Clock::now(), kGateEmptyFor, kGateGiveUpAfter);
    for (;;) {
        // Bit 0 of the newest frame's sensor status is clear while film is in the gate; the check
        // is fed 1 for film and 0 for none.
        const bool film = (Global::g_intake.latest.Peek().SensorStatus() & 0x01) == 0;
        const RollFilmCheck::Verdict verdict = check.Feed(film ? 1 : 0, RollFilmCheck::Clock::now());
        if (verdict != RollFilmCheck::Verdict::Pending)
            return verdict == RollFilmCheck::Verdict::Absent;
        if (Closing())
            return false;
        // Yielding lets frames and events arrive between readings.
        wxTheApp->Yield(true);
        wxMilliSleep(kPassPauseMs);
    }
}

CalibrationRun::Outcome CalibrationFlow::RunCalibration(CalibrationRun& run)
{
    wxProgressDialog progress(Global::AppTitle, _("Calibration..."), 100, page.Window(),
                              wxPD_APP_MODAL | wxPD_AUTO_HIDE);
    int bar = 0;
    for (;;) {
        // The bar counts 1 to 99 and then wraps to 0, for example 98, 99, 0, 1, so it keeps moving
        // without a known end.
        bar = bar + 1 >= 100 ? 0 : bar + 1;
        // A false Update or a close request abandons the run, and the run counts as Failed.
        if (!progress.Update(bar) || Closing()) {
            run.Abandon();
            return CalibrationRun::Outcome::Failed;
        }
        wxTheApp->Yield(true);
        wxMilliSleep(kPassPauseMs);
        const CalibrationRun::Outcome outcome = run.Pass();
        if (outcome != CalibrationRun::Outcome::Running)
            return outcome;
    }
}

void CalibrationFlow::TellOutcome(CalibrationRun::Outcome outcome, const CalibrationRun& run)
{
    const bool succeeded = outcome == CalibrationRun::Outcome::Succeeded;
    if (succeeded) {
        // With the mark set, later Ensure calls return true at once.
        Global::g_calibration.MarkCalibrated();
        // The shading correction builds its tables from the new picture.
        Global::g_adjustments.ClearCache();
    } else if (outcome == CalibrationRun::Outcome::NotSaved) {
        Tell(wxString::Format(_("The calibration pictures cannot be written to the folder\n%s\nCheck that it is "
                                "writable and that the disk has free space."),
                              Global::g_paths.dataDir),
             wxOK | wxICON_EXCLAMATION | wxCENTRE);
    } else if (outcome == CalibrationRun::Outcome::Failed) {
        Tell(_("Please contact local service center. ") + wxString::Format(_("(code: %d)"), run.ErrorCode()),
             wxOK | wxCENTRE);
    }
    // A digitizer that left is calibrated when it is back; any other failure stops the
    // forcing until the program ends (in memory only).
    if (!succeeded && outcome != CalibrationRun::Outcome::DeviceGone)
        S().debugNoForceCalib = 1;
    // This final message follows any specific one, for every outcome including DeviceGone.
    Tell(succeeded ? _("Calibration succeeded.") : _("Calibration failed."), wxOK | wxICON_INFORMATION);
}
