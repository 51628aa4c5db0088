/*
 * Looks up the error code in a table with one row per step and a column chosen from the re-send
 * count and the result.
 */
#include "gui/calibration/CalibrationError.h"

namespace {
// Columns: no re-send, result 513, 1024, 1025, any other result.
constexpr int kCodes[CalibrationError::kStepCount][5] = {
    {10, 1, 11, 21, 0},  {10, 1, 11, 21, 1}, {10, 2, 12, 22, 2},
    {10, 3, 13, 23, 3},  {4, 4, 4, 4, 4},    {5, 5, 5, 5, 5},
};

int Column(int retries, int result)
{
    if (retries == 0)
        return 0;
    switch (result) {
    case 513: return 1;
    case 1024: return 2;
    case 1025: return 3;
    default: return 4;
    }
}
}

int CalibrationError::Code(int step, int retries, int result)
{
    if (step < 0 || step >= kStepCount)
        return 0;
    // Example: step 2, one re-send and result 1024 give column 2 and code 12; with no re-send,
    // steps 0 to 3 all give 10.
    return kCodes[step][Column(retries, result)];
}
