// The seam between the library and a capture device: a real digitizer under the
// kernel's uvcvideo driver (V4l2Camera) or the virtual digitizer. It stands in for
// the capture filter together with its camera-terminal and processing-unit controls.
#pragma once

#include "ILenscore.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Stream subtypes as four-character codes.
constexpr uint32_t MakeFourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}
constexpr uint32_t kSubtypeYUY2 = MakeFourCC('Y', 'U', 'Y', 'V');
constexpr uint32_t kSubtypeUYVY = MakeFourCC('U', 'Y', 'V', 'Y');
constexpr uint32_t kSubtypeMJPG = MakeFourCC('M', 'J', 'P', 'G');
constexpr uint32_t kSubtypeRGB24 = MakeFourCC('R', 'G', 'B', '3');

struct CameraFormat {
    int32_t width;
    int32_t height;
    uint32_t subtype;  // one of the kSubtype values
};

// Standard properties, in the library's index order.
enum CameraProperty : int {
    CameraPropertyExposure = 0,
    CameraPropertyZoom = 1,
    CameraPropertyFocus = 2,
    CameraPropertyIris = 3,
    CameraPropertyGain = 4,
};

struct CameraRange {
    int32_t minimum = 0;
    int32_t maximum = 0;
    int32_t step = 0;
    int32_t defaultValue = 0;
    int32_t caps = 0;
};

class CameraDevice {
public:
    // Called on the device's own streaming thread for every frame.
    using FrameSink = std::function<void(const uint8_t* data, size_t length)>;

    virtual ~CameraDevice() = default;

    // Identity. The path is upper case, e.g. "LNX:USB#VID_2861&PID_0001#1-2#VIDEO0".
    virtual std::wstring FriendlyName() const = 0;
    virtual std::wstring DevicePath() const = 0;

    // Formats offered, in the device's order, and the one to stream with.
    virtual std::vector<CameraFormat> Formats() = 0;
    virtual HRESULT SelectFormat(const CameraFormat& format) = 0;
    virtual CameraFormat CurrentFormat() const = 0;

    // Streaming. Start fails with LENSCORE_E_NO_BANDWIDTH when the bus has no room.
    // Stop returns only when the sink will not be called again.
    virtual HRESULT StartStreaming(FrameSink sink) = 0;
    virtual void StopStreaming() = 0;

    // Camera-terminal controls that carry the private channel.
    virtual bool HasCameraTerminal() const = 0;
    virtual HRESULT PutRoll(int32_t value, int32_t flags) = 0;
    virtual HRESULT PutPanTilt(int32_t pan, int32_t tilt, int32_t flags) = 0;
    virtual HRESULT GetPanTilt(int32_t* pan, int32_t* tilt, int32_t* flags) = 0;
    virtual HRESULT GetRangeTilt(CameraRange* range) = 0;
    // False when pan/tilt reads are answered from a driver's cache instead of the
    // device, so no private read can ever succeed.
    virtual bool PanTiltReadsReachDevice() const { return true; }

    // Standard properties (CameraProperty). E_FAIL when the device lacks the control.
    virtual HRESULT SetProperty(int index, int32_t value, int32_t flags) = 0;
    virtual HRESULT GetProperty(int index, int32_t* value, int32_t* flags) = 0;
    virtual HRESULT GetPropertyRange(int index, CameraRange* range) = 0;
};

// Arrival and removal of USB devices, by interface name "LNX:USB#VID_xxxx&PID_yyyy#<port>"
// (the virtual digitizer uses the "SIM:" prefix). Called on the notifying thread.
using HotplugListener = std::function<void(const std::wstring& interfaceName, bool arrived)>;
