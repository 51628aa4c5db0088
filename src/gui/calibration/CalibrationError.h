// The number shown to the user after a failed calibration, from the step that was
// running, how often its command was sent again and the digitizer's last result code.
#pragma once

class CalibrationError {
public:
    static constexpr int kStepCount = 6;  // steps 0-5

    // step 0-5; retries 0-2; result 0 or the last non-zero result read from the digitizer.
    static int Code(int step, int retries, int result);
};
