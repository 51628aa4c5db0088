/*
 * Runs the calibration one Pass at a time. Pass checks the watch and the device, then advances the
 * current step. Steps 0-3 go through their CalibrationStep machines, step 4 through
 * RenewSearchParams and step 5 through TakeReference. FinishStep logs the step's time and moves
 * on. All four machines share one Shared block, and Start resets it together with them.
 */
#include "gui/calibration/CalibrationRun.h"

#include "gui/calibration/CalibrationError.h"

namespace {
// Command and status bit of each command step.
constexpr int kCommands[4] = {0x0136, 0x0130, 0x0131, 0x0132};
constexpr int kBits[4] = {0x08, 0x01, 0x02, 0x04};
constexpr int kUniformStep = 3;

CalibrationStep MakeStep(int step)
{
    // Step 3 alone takes the uniform picture.
    return CalibrationStep(kCommands[step], kBits[step], step == kUniformStep);
}
}

CalibrationRun::CalibrationRun(Device& device, Clock now)
    : device(device), now(std::move(now)), steps{MakeStep(0), MakeStep(1), MakeStep(2), MakeStep(3)}
{
    Start();
}

void CalibrationRun::Start()
{
    for (int step = 0; step < 4; ++step)
        steps[static_cast<size_t>(step)] = MakeStep(step);
    shared = CalibrationStep::Shared();
    notSaved = false;
    currentStep = 0;
    watchStart = stepStart = now();
}

CalibrationRun::Outcome CalibrationRun::Pass()
{
    // The watch restarts only when a command is accepted, so steps 4 and 5 run on whatever is left
    // of it.
    if (now() - watchStart > kNoProgressLimit || shared.resultCode != 0)
        return Outcome::Failed;
    if (device.Gone())
        return Outcome::DeviceGone;
    if (currentStep == 0 && !device.IsPlusModel()) {
        // The other model has no step 0: its line holds the time to the first pass.
        FinishStep();
    }
    if (!DriveCurrentStep())
        return shared.uniformNotSaved || notSaved ? Outcome::NotSaved : Outcome::Running;
    FinishStep();
    // FinishStep after step 5 makes currentStep 6, which is the only way to reach Succeeded.
    return currentStep > kReferenceStep ? Outcome::Succeeded : Outcome::Running;
}

bool CalibrationRun::DriveCurrentStep()
{
    if (currentStep < kSearchStep) {
        shared.accepted = false;
        const int state = steps[static_cast<size_t>(currentStep)].Drive(device, shared);
        if (shared.accepted)
            watchStart = now();
        // A uniform picture that is no picture never completes its step.
        return state == 0 && (currentStep != kUniformStep || shared.uniformOk);
    }
    return currentStep == kSearchStep ? device.RenewSearchParams() : TakeReference();
}

bool CalibrationRun::TakeReference()
{
    const Reference taken = device.TakeReference();
    // NoPicture leaves both results false, so the next pass tries again.
    notSaved = taken == Reference::NotSaved;
    return taken == Reference::Saved;
}

void CalibrationRun::FinishStep()
{
    const Ms end = now();
    device.StepTime(currentStep, (end - stepStart).count());
    stepStart = end;
    ++currentStep;
}

void CalibrationRun::Abandon()
{
    if (currentStep < kSearchStep)
        device.SendCommand(kCommands[currentStep], 0);
}

int CalibrationRun::ErrorCode() const
{
    // After success currentStep is 6, so the code is reported for step 5.
    return CalibrationError::Code(currentStep > kReferenceStep ? kReferenceStep : currentStep, shared.retries,
                                  shared.resultCode);
}
