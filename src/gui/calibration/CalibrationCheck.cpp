/*
 * Defines the shared calibration check; Ensure refuses while one is running and otherwise takes
 * the host's answers in order, stopping at the first that decides.
 */
#include "gui/calibration/CalibrationCheck.h"

namespace Global {
CalibrationCheck g_calibration;
}

bool CalibrationCheck::Ensure(Host& host)
{
    if (CalibratedThisRun())
        return true;
    if (guard)
        return false;
    guard = true;
    // Clears guard on every return below, so a later Ensure can run.
    struct Release {
        bool& flag;
        ~Release() { flag = false; }
    } release{guard};
    if (host.ForcingOff())
        return true;
    if (host.StoredCalibrationFound()) {
        MarkCalibrated();
        return true;
    }
    // Nothing can be calibrated now.
    if (!host.CanCalibrate())
        return true;
    host.Calibrate();
    return CalibratedThisRun();
}
