// What the update run asks of the scanner: to enter its update mode (it then leaves as a
// camera and comes back as a drive), whether it is back as a camera, and which firmware
// it reports once back.
#pragma once

class IUpdateDevice {
public:
    virtual ~IUpdateDevice() = default;
    virtual bool EnterUpdateMode() = 0;
    // True when a scanner is in the device list again (it is then selected).
    virtual bool RedetectDevice() = 0;
    // The firmware version (as GetFirmwareVersion() gives it) of the scanner that is back;
    // false when it does not answer.
    virtual bool ReadFirmwareVersion(int& version) = 0;
};
