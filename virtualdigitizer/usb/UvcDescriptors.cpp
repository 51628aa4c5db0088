/*
 * Builds the byte image gadgetfs takes: a four-byte tag, the same configuration twice (full speed
 * with 64-byte bulk packets, then high speed with 512), then the device descriptor. Each
 * configuration holds the VideoControl interface with its camera terminal, processing unit and
 * output terminal, then the VideoStreaming interface with one format descriptor per
 * UvcStreamFormat, each followed by one frame descriptor per size, and last the bulk endpoint.
 * Lengths that cover nested descriptors are written as zero first and patched once the bytes after
 * them exist, so the append order is what makes those totals right.
 */
#include "UvcDescriptors.h"

#include <linux/usb/ch9.h>

#include <cstddef>

namespace {

constexpr uint8_t kClassVideo = 0x0e;
constexpr uint8_t kClassSpecificInterface = 0x24;

// The controls the model has. Camera terminal: exposure time, focus, iris, zoom, pan/tilt
// and roll absolute, no automatic modes; processing unit: gain. gadgetfs answers at most
// 256 bytes of configuration, so the device carries no interface association and no
// per-format streaming controls.
constexpr uint8_t kCameraControls[2] = {0xa8, 0x2a};
constexpr uint8_t kProcessingControls[2] = {0x00, 0x02};
constexpr uint8_t kGuidUyvy[16] = {'U', 'Y', 'V', 'Y', 0x00, 0x00, 0x10, 0x00,
                                   0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};

// USB descriptors are little-endian, so Put16 and Put32 emit low bytes first; Put8 keeps only the
// low byte, which lets callers pass wider values.
void Put8(std::vector<uint8_t>& out, unsigned value) { out.push_back(uint8_t(value)); }
void Put16(std::vector<uint8_t>& out, unsigned value)
{
    Put8(out, value);
    Put8(out, value >> 8);
}
void Put32(std::vector<uint8_t>& out, uint32_t value)
{
    Put16(out, value & 0xffff);
    Put16(out, value >> 16);
}
// Overwrites a two-byte field already in the buffer, so at + 1 must lie inside it; values above
// 65535 keep only their low 16 bits.
void Patch16(std::vector<uint8_t>& out, size_t at, size_t value)
{
    out[at] = uint8_t(value);
    out[at + 1] = uint8_t(value >> 8);
}
void PutBytes(std::vector<uint8_t>& out, const uint8_t* bytes, size_t count) { out.insert(out.end(), bytes, bytes + count); }

// Interface 0 has class video, subclass 1 (control) and no endpoints; the class-specific header,
// terminals and unit follow it directly.
void AppendVideoControl(std::vector<uint8_t>& out)
{
    for (unsigned v : {9u, unsigned(USB_DT_INTERFACE), 0u, 0u, 0u, unsigned(kClassVideo), 1u, 0u, 0u})
        Put8(out, v);
    // The header's total length sits five bytes in and must cover the header plus every terminal
    // and unit after it, so it is filled in at the end.
    const size_t header = out.size();
    Put8(out, 13), Put8(out, kClassSpecificInterface), Put8(out, 0x01), Put16(out, 0x0100), Put16(out, 0);
    // The header ends by naming one streaming interface, number 1, which AppendConfiguration adds
    // right after this function returns.
    Put32(out, 48000000), Put8(out, 1), Put8(out, 1);
    // Camera terminal 1 -> processing unit 2 -> streaming output terminal 3.
    Put8(out, 15 + sizeof kCameraControls), Put8(out, kClassSpecificInterface), Put8(out, 0x02), Put8(out, 1);
    // Terminal type 0x0201 is the UVC camera sensor; the zeros leave out a string and the optical
    // zoom range, and the control bitmap size follows.
    Put16(out, 0x0201), Put8(out, 0), Put8(out, 0), Put16(out, 0), Put16(out, 0), Put16(out, 0);
    Put8(out, sizeof kCameraControls);
    PutBytes(out, kCameraControls, sizeof kCameraControls);
    Put8(out, 9 + sizeof kProcessingControls), Put8(out, kClassSpecificInterface), Put8(out, 0x05), Put8(out, 2);
    Put8(out, 1), Put16(out, 0), Put8(out, sizeof kProcessingControls);
    PutBytes(out, kProcessingControls, sizeof kProcessingControls);
    Put8(out, 0);
    // Output terminal 3 has the UVC streaming type 0x0101 and takes its input from unit 2, closing
    // the chain the streaming header links to.
    Put8(out, 9), Put8(out, kClassSpecificInterface), Put8(out, 0x03), Put8(out, 3), Put16(out, 0x0101);
    Put8(out, 0), Put8(out, 2), Put8(out, 0);
    Patch16(out, header + 5, out.size() - header);
}

}  // namespace

uint32_t UvcDescriptors::MaxFrameBytes(const std::vector<UvcStreamFormat>& formats, unsigned format, unsigned frame)
{
    // Indices are 1-based; any index out of range gives 0 instead of reading past the lists.
    if (format < 1 || format > formats.size() || frame < 1 || frame > formats[format - 1].sizes.size())
        return 0;
    const UvcFrameSize& size = formats[format - 1].sizes[frame - 1];
    // Two bytes per pixel, the UYVY size, and the same figure goes for MJPEG sizes; 1920x1080
    // gives 4,147,200 bytes.
    return uint32_t(size.width) * size.height * 2;
}

void UvcDescriptors::AppendStreamingFormats(std::vector<uint8_t>& out, const std::vector<UvcStreamFormat>& formats)
{
    // A format's index on the wire is its position plus one, the numbering that probe and commit
    // use.
    for (size_t f = 0; f < formats.size(); ++f) {
        const UvcStreamFormat& format = formats[f];
        const unsigned count = unsigned(format.sizes.size());
        if (format.mjpeg) {
            for (unsigned v : {11u, unsigned(kClassSpecificInterface), 0x06u, unsigned(f + 1), count, 1u, 1u, 0u, 0u, 0u, 0u})
                Put8(out, v);
        } else {
            // An uncompressed format takes a 27-byte descriptor carrying the UYVY GUID and 16 bits
            // per pixel; an MJPEG one takes the 11-byte descriptor above.
            Put8(out, 27), Put8(out, kClassSpecificInterface), Put8(out, 0x04), Put8(out, unsigned(f + 1)), Put8(out, count);
            PutBytes(out, kGuidUyvy, sizeof kGuidUyvy);
            for (unsigned v : {16u, 1u, 0u, 0u, 0u, 0u})
                Put8(out, v);
        }
        for (unsigned i = 0; i < count; ++i) {
            const UvcFrameSize& size = format.sizes[i];
            // Bits per second at 16 bits per pixel, with 10000000 / 333333 = 30 frames per second
            // by integer division; 640x480 gives 640*480*16*30 = 147,456,000.
            const uint32_t rate = uint32_t(size.width) * size.height * 16 * (10000000 / kFrameInterval);
            // Each frame descriptor is 30 bytes and offers exactly one discrete interval, equal to
            // its default interval.
            Put8(out, 30), Put8(out, kClassSpecificInterface), Put8(out, format.mjpeg ? 0x07 : 0x05);
            Put8(out, i + 1), Put8(out, 0), Put16(out, size.width), Put16(out, size.height);
            Put32(out, rate), Put32(out, rate), Put32(out, MaxFrameBytes(formats, unsigned(f + 1), i + 1));
            Put32(out, kFrameInterval), Put8(out, 1), Put32(out, kFrameInterval);
        }
    }
}

void UvcDescriptors::AppendConfiguration(std::vector<uint8_t>& out, const std::vector<UvcStreamFormat>& formats,
                                         bool highSpeed)
{
    const size_t config = out.size();
    // Two interfaces, configuration value 1, bus powered, and 250 units of 2 mA for 500 mA.
    for (unsigned v : {9u, unsigned(USB_DT_CONFIG), 0u, 0u, 2u, 1u, 0u, 0x80u, 250u})
        Put8(out, v);
    AppendVideoControl(out);
    // VideoStreaming interface: one bulk endpoint, no alternate settings.
    for (unsigned v : {9u, unsigned(USB_DT_INTERFACE), 1u, 0u, 1u, unsigned(kClassVideo), 2u, 0u, 0u})
        Put8(out, v);
    const size_t header = out.size();
    Put8(out, 13), Put8(out, kClassSpecificInterface), Put8(out, 0x01);
    Put8(out, unsigned(formats.size())), Put16(out, 0), Put8(out, kStreamEndpoint);
    // After the endpoint address come the bmInfo byte, the link to output terminal 3 and a control
    // size of zero, so no per-format control bitmaps follow.
    for (unsigned v : {0u, 3u, 0u, 0u, 0u, 0u})
        Put8(out, v);
    AppendStreamingFormats(out, formats);
    // The streaming header's total length covers the header and all format and frame descriptors,
    // but not the endpoint descriptor appended after it.
    Patch16(out, header + 4, out.size() - header);
    Put8(out, 7), Put8(out, USB_DT_ENDPOINT), Put8(out, kStreamEndpoint), Put8(out, USB_ENDPOINT_XFER_BULK);
    // The bulk packet size is 64 at full speed and 512 at high speed, the USB 2.0 limits.
    Put16(out, highSpeed ? 512 : 64), Put8(out, 0);
    Patch16(out, config + 2, out.size() - config);
}

// OpenController finds one configuration's length by halving the bytes between the tag and the
// device descriptor, so both configurations must come out the same length.
std::vector<uint8_t> UvcDescriptors::GadgetfsBlob(const UvcIdentity& identity, const std::vector<UvcStreamFormat>& formats)
{
    std::vector<uint8_t> out;
    Put32(out, 0);  // gadgetfs format tag
    AppendConfiguration(out, formats, false);
    AppendConfiguration(out, formats, true);
    // Device: USB 2.0, class by interface, strings 1..3.
    for (unsigned v : {18u, unsigned(USB_DT_DEVICE)})
        Put8(out, v);
    Put16(out, 0x0200);
    // Device class, subclass and protocol are zero, and endpoint 0 takes 64-byte packets.
    for (unsigned v : {0u, 0u, 0u, 64u})
        Put8(out, v);
    Put16(out, identity.vendor), Put16(out, identity.product), Put16(out, 0x0100);
    // The string indices 1 to 3 must match the table in UvcGadget::ReplyString, and the final 1 is
    // the number of configurations.
    for (unsigned v : {1u, 2u, 3u, 1u})
        Put8(out, v);
    return out;
}
