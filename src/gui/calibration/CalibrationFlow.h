// The calibration as the film capture page runs it: the Calibration button (the
// take-off question, the wait for an empty gate, the step sequence under a progress
// dialog, the result messages) and the check of timer 114 that forces a calibration on
// a digitizer without a stored one. Runs on the GUI thread and lets events through while
// it waits; a close of the main window that arrives meanwhile ends it quietly.
#pragma once

#include "gui/calibration/CalibrationCheck.h"
#include "gui/calibration/CalibrationRun.h"

class IMainWindow;
class StoredCalibration;
class wxString;
class wxWindow;

class CalibrationFlow : private CalibrationCheck::Host {
public:
    class Page {
    public:
        virtual wxWindow* Window() = 0;
        virtual void StopWatchTimer() = 0;
        virtual void StartWatchTimer() = 0;
        virtual void CancelSearch() = 0;
        virtual void RequestSearch() = 0;
        // The Auto check box's handler: brightness controls refreshed, exposure sent again.
        virtual void RefreshExposure() = 0;

    protected:
        ~Page() = default;
    };

    CalibrationFlow(Page& page, IMainWindow& main) : page(page), mainWindow(main) {}

    // The Calibration button.
    void OnCalibration();
    // True when capturing may go on; may run a forced calibration.
    bool EnsureCalibrated() { return Global::g_calibration.Ensure(*this); }

private:
    // CalibrationCheck::Host
    bool ForcingOff() override;
    bool StoredCalibrationFound() override;
    bool CanCalibrate() override;
    void Calibrate() override { OnCalibration(); }

    void Calibration(const StoredCalibration& stored);
    bool AskTakeOff();
    bool GateEmpty();
    CalibrationRun::Outcome RunCalibration(CalibrationRun& run);
    void TellOutcome(CalibrationRun::Outcome outcome, const CalibrationRun& run);
    void Tell(const wxString& text, long style);
    bool Closing() const;

    Page& page;
    IMainWindow& mainWindow;
};
