// The calibration's step sequence, one pass at a time: steps 0-3 are command steps
// (step 0 only on the larger model; step 3 takes the uniform picture), step 4 renews the
// frame search parameters, step 5 takes the reference picture. The caller runs the loop
// (progress, events, the pause between passes); the digitizer, the pictures and the
// clock are given, so tests drive it without a window or a device.
#pragma once

#include "gui/calibration/CalibrationStep.h"

#include <array>
#include <chrono>
#include <functional>
#include <string>

class CalibrationRun {
public:
    using Ms = std::chrono::milliseconds;
    static constexpr Ms kNoProgressLimit{180000};
    static constexpr int kSearchStep = 4;
    static constexpr int kReferenceStep = 5;

    enum class Reference {
        NoPicture,  // no preview picture yet: try again in the next pass
        Saved,
        NotSaved,   // the picture cannot be written: no use waiting
    };

    class Device : public CalibrationStep::Device {
    public:
        virtual bool IsPlusModel() = 0;
        // Step 4, tried once per pass; true when done.
        virtual bool RenewSearchParams() = 0;
        // Step 5, tried once per pass.
        virtual Reference TakeReference() = 0;
        // The digitizer has left (its graph is closed): nothing will answer any more.
        virtual bool Gone() = 0;
        // A step has ended after that many milliseconds (the timing log).
        virtual void StepTime(int step, long long milliseconds) = 0;

    protected:
        ~Device() = default;
    };

    enum class Outcome {
        Running,
        Succeeded,
        Failed,           // the error code tells why
        NotSaved,         // a calibration picture cannot be written: no use waiting
        DeviceGone,
    };

    using Clock = std::function<Ms()>;  // a monotonic clock

    CalibrationRun(Device& device, Clock now);

    // Starts the sequence (at construction too): every step machine at state 1, the
    // counters cleared, the no-progress watch started.
    void Start();
    // One pass of the loop.
    Outcome Pass();
    // Ends a run that stops early: the running command is withdrawn.
    void Abandon();

    int CurrentStep() const { return currentStep; }
    int ErrorCode() const;
    const CalibrationStep::Shared& Counters() const { return shared; }

private:
    bool DriveCurrentStep();
    bool TakeReference();
    void FinishStep();

    Device& device;
    Clock now;
    std::array<CalibrationStep, 4> steps;
    CalibrationStep::Shared shared;
    int currentStep = 0;
    Ms watchStart{0};      // restarted whenever a command is accepted
    Ms stepStart{0};       // the end of the previous step
    bool notSaved = false;
};
