#include "gui/calibration/CalibrationStep.h"

int CalibrationStep::Drive(Device& device, Shared& shared)
{
    // The uniform step's states 5-7 are the others' 5-6 with the picture in between.
    const int finish = takesUniform ? 7 : 6;
    switch (state) {
    case 1: Send(device, shared, 0, 2); break;
    case 2:
        if (!BitSet(device))
            state = 3;
        break;
    case 3: Send(device, shared, 1, 4); break;
    case 4:
        if (BitSet(device))
            TakeResult(device, shared);
        break;
    case 5:
        if (takesUniform)
            TakeUniform(device, shared);
        else
            Send(device, shared, 0, 6);
        break;
    case 6:
        if (takesUniform)
            Send(device, shared, 0, 7);
        else if (!BitSet(device))
            return 0;
        break;
    default:
        if (state == finish && !BitSet(device))
            return 0;
        break;
    }
    return state;
}

// A command the controller refuses is sent again in the next pass.
void CalibrationStep::Send(Device& device, Shared& shared, int value, int next)
{
    if (!device.SendCommand(command, value))
        return;
    shared.accepted = true;
    state = next;
}

void CalibrationStep::TakeResult(Device& device, Shared& shared)
{
    if (shared.resultCode == 0) {
        int result = 0;
        if (!device.ReadResult(result))
            return;  // read again in the next pass
        shared.resultCode = result;
    }
    if (shared.resultCode == 0) {
        shared.retries = 0;
        state = 5;
    } else if (shared.retries < kMaxRetries) {
        shared.resultCode = 0;
        ++shared.retries;
        state = 3;
    }
    // Otherwise the code stays and ends the calibration.
}

void CalibrationStep::TakeUniform(Device& device, Shared& shared)
{
    const Uniform taken = device.TakeUniform();
    if (taken == Uniform::NoStill)
        return;
    shared.uniformOk = taken == Uniform::Saved;
    shared.uniformNotSaved = taken == Uniform::NotSaved;
    state = 6;
}
