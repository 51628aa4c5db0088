// The USB descriptors of the digitizer as a UVC 1.0 camera, in the layout gadgetfs takes
// them: a tag, the full-speed and high-speed configurations, then the device descriptor.
// The camera terminal offers pan/tilt and roll absolute (the private channel) beside
// exposure, focus, iris and zoom, the processing unit gain; the stream goes over one bulk
// endpoint, because
// the software host controller of the test guest fails isochronous transfers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct UvcFrameSize {
    uint16_t width;
    uint16_t height;
};

struct UvcStreamFormat {
    bool mjpeg;  // otherwise uncompressed UYVY
    std::vector<UvcFrameSize> sizes;
};

struct UvcIdentity {
    uint16_t vendor;
    uint16_t product;
};

class UvcDescriptors {
public:
    static constexpr uint8_t kStreamEndpoint = 0x81;
    static constexpr uint32_t kFrameInterval = 333333;    // 100 ns units
    static constexpr uint32_t kPayloadBytes = 16384;      // one host transfer per payload

    // gadgetfs hands the host at most this much of a configuration descriptor.
    static constexpr size_t kConfigurationLimit = 256;

    static std::vector<uint8_t> GadgetfsBlob(const UvcIdentity& identity, const std::vector<UvcStreamFormat>& formats);
    // The largest frame of a format and size (1-based indices as on the wire).
    static uint32_t MaxFrameBytes(const std::vector<UvcStreamFormat>& formats, unsigned format, unsigned frame);

private:
    static void AppendConfiguration(std::vector<uint8_t>& out, const std::vector<UvcStreamFormat>& formats,
                                    bool highSpeed);
    static void AppendStreamingFormats(std::vector<uint8_t>& out, const std::vector<UvcStreamFormat>& formats);
};
