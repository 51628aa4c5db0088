// One command step of the calibration: the digitizer is told to start an internal
// adjustment with a private command, reports it running and finished through one bit of
// status byte 147, and leaves a result code (0 = success). The machine is driven one
// pass at a time from the calibration loop; the digitizer is reached through Device, so
// tests drive it with a fake status byte. The step that takes the uniform picture has
// one state more.
#pragma once

class CalibrationStep {
public:
    enum class Uniform {
        NoStill,   // the digitizer gave no still: try again in the next pass
        Saved,     // saved, and a usable picture
        Unusable,  // saved or not, the picture is no valid picture
        NotSaved,  // a valid picture that could not be written under either name
    };

    class Device {
    public:
        // True when the controller accepted the command.
        virtual bool SendCommand(int command, int value) = 0;
        // The calibration result (private value 0x00FE); false when the read failed.
        virtual bool ReadResult(int& result) = 0;
        // Byte 147 of the newest status block.
        virtual int CalibrationBits() = 0;
        virtual Uniform TakeUniform() = 0;

    protected:
        ~Device() = default;
    };

    // What the steps of one calibration share.
    struct Shared {
        int resultCode = 0;       // the last non-zero result read (0 = none)
        int retries = 0;          // re-sends of the current step's command, 0-2
        bool uniformOk = true;    // the uniform picture was saved and is valid
        bool uniformNotSaved = false;
        bool accepted = false;    // a command was accepted in this pass (set, never cleared here)
    };

    static constexpr int kMaxRetries = 2;

    CalibrationStep(int command, int bit, bool takesUniform)
        : command(command), bit(bit), takesUniform(takesUniform)
    {
    }

    // One pass: the state number while the step runs, 0 once it is done.
    int Drive(Device& device, Shared& shared);
    int State() const { return state; }
    int Command() const { return command; }

private:
    bool BitSet(Device& device) const { return (device.CalibrationBits() & bit) != 0; }
    void Send(Device& device, Shared& shared, int value, int next);
    void TakeResult(Device& device, Shared& shared);
    void TakeUniform(Device& device, Shared& shared);

    int command;
    int bit;
    bool takesUniform;
    int state = 1;
};
