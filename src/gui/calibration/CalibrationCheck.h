// Whether capturing may go on as far as the calibration goes, asked every 100 ms by the
// film capture page and before a capture starts: a digitizer with a stored calibration
// counts as calibrated for the rest of the run; one without is calibrated now (forced).
// The decisions live here; the look-up and the calibration itself are given by Host.
#pragma once

#include "capture/LockedFlag.h"

class CalibrationCheck {
public:
    class Host {
    public:
        // "/Debug/NoForceCalib" is 1 (set in memory after a failed calibration).
        virtual bool ForcingOff() = 0;
        virtual bool StoredCalibrationFound() = 0;
        // A controller with an open video graph.
        virtual bool CanCalibrate() = 0;
        // The calibration as if its button had been pressed; sets CalibratedThisRun on success.
        virtual void Calibrate() = 0;

    protected:
        ~Host() = default;
    };

    bool Ensure(Host& host);

    // Set by a successful calibration or by finding its pictures; never cleared.
    bool CalibratedThisRun() const { return calibratedThisRun.Get(); }
    void MarkCalibrated() { calibratedThisRun.Set(true); }
    bool Running() const { return guard; }

private:
    LockedFlag calibratedThisRun;
    bool guard = false;  // GUI thread: Ensure is running (the calibration lets events through)
};

namespace Global {
extern CalibrationCheck g_calibration;
}
