// What stands behind the USB camera: the private channel carried by pan/tilt and roll,
// the standard controls, and the pictures of the stream. The gadget calls the channel on its control thread
// (real-time, so nothing here may start threads) and the stream calls on its own thread.
#pragma once

#include "UvcDescriptors.h"

#include <cstdint>
#include <vector>

// The standard controls in the order of the model's properties.
enum class UvcStandard { Exposure, Zoom, Focus, Iris, Gain };

// A standard control's values in the units the wire carries.
struct UvcControlValues {
    int32_t current, minimum, maximum, resolution, defaults;
};

class UvcBackend {
public:
    virtual ~UvcBackend() = default;

    virtual UvcIdentity Identity() = 0;
    virtual std::vector<UvcStreamFormat> Formats() = 0;
    // GET_INFO of pan/tilt and roll: 0x0b with auto-update, so reads reach the device.
    virtual uint8_t PanTiltInfo() = 0;

    // false: the control request fails (the device stalls it).
    virtual bool SetPanTilt(int32_t pan, int32_t tilt) = 0;
    virtual bool GetPanTilt(int32_t& pan, int32_t& tilt) = 0;
    virtual bool SetRoll(int16_t roll) = 0;
    virtual bool ReadStandard(UvcStandard which, UvcControlValues& values) = 0;
    virtual bool WriteStandard(UvcStandard which, int32_t value) = 0;

    // The host configured the device (plugged in, or authorised again).
    virtual void Configured() = 0;

    // Stream thread: start pictures of a format and size (1-based), the next picture
    // (false when none came within timeoutMs), and stop.
    virtual void StartStream(unsigned format, unsigned frame) = 0;
    virtual bool NextFrame(std::vector<uint8_t>& frame, int timeoutMs) = 0;
    // The last picture did not go out whole (the host stopped the stream in its middle).
    virtual void NotSent(std::vector<uint8_t>& frame) = 0;
    virtual void StopStream() = 0;
};
