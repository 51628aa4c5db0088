// The calibration's view of the digitizer and the program: the delegate's commands, the
// newest status block, the still and preview pictures, the frame search and the
// settings. GUI thread only (the calibration runs there).
#pragma once

#include "gui/calibration/CalibrationRun.h"
#include "gui/calibration/CalibrationTimeLog.h"
#include "gui/calibration/StoredCalibration.h"

#include <functional>

class CalibrationDevice : public CalibrationRun::Device {
public:
    // refreshExposure: the page's Auto handler (brightness controls, exposure sent again).
    CalibrationDevice(const StoredCalibration& stored, std::function<void()> refreshExposure);

    bool SendCommand(int command, int value) override;
    bool ReadResult(int& result) override;
    int CalibrationBits() override;
    CalibrationStep::Uniform TakeUniform() override;
    bool IsPlusModel() override;
    bool RenewSearchParams() override;
    CalibrationRun::Reference TakeReference() override;
    bool Gone() override;
    void StepTime(int step, long long milliseconds) override;

private:
    const StoredCalibration& stored;
    CalibrationTimeLog log;
    std::function<void()> refreshExposure;
};
