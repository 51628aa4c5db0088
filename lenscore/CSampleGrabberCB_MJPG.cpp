/*
 * Decodes each compressed frame through the shared temporary file into one static decoded record.
 * It copies the frame's status trailer into the preview store under the preview lock, then swaps
 * in the decoded RGB picture for the frame. From then on, BufferCB and the conversions see plain
 * 3-byte pixels. The still is a copy of that picture, and the preview is its flipped, red-blue
 * swapped form.
 */
#include "CSampleGrabberCB_MJPG.h"

#include "CameraDevice.h"
#include "ImageRecord.h"
#include "JpegDecoder.h"
#include "MjpgTempFile.h"
#include "PreviewStore.h"
#include "RowCopy.h"

#include <cstring>

namespace {

// The decoded frame, kept across frames and grabbers; only a streaming thread uses it.
struct DecodedFrame {
    StillImageRecord record{0, 0, 0, 0, nullptr, 0};
    // Released only at process exit; every MJPG grabber decodes into this one record.
    ~DecodedFrame() { ImageRecord::Release(record); }
};

StillImageRecord& Decoded()
{
    static DecodedFrame frame;
    return frame.record;
}

}  // namespace

CSampleGrabberCB_MJPG::CSampleGrabberCB_MJPG(const GrabberSetup& setup)
    : CSampleGrabberCB(setup, GrabberTraits{kSubtypeMJPG, 0, 3, 8, 3})
{
}

size_t CSampleGrabberCB_MJPG::TrailerBytes() const
{
    return Kind() == DeviceKindStatus840 ? size_t(kStatusBlock840Bytes) : size_t(kStatusBlockBytes);
}

bool CSampleGrabberCB_MJPG::PrepareFrame(GrabbedFrame& frame)
{
    MjpgTempFile& file = MjpgTempFile::Instance();
    // The frame is written before the length check, so even a frame too short for its trailer
    // replaces the file's contents.
    if (!file.Write(frame.data, frame.length))
        return false;
    const size_t trailer = TrailerBytes();
    if (frame.length < trailer)
        return false;
    // The status block of a frame cut short would be read from its picture data.
    StillImageRecord& decoded = Decoded();
    if (!JpegDecoder::DecodeFile(file.Path(), decoded))
        return false;
    {
        PreviewStore& preview = PreviewStore::Instance();
        std::lock_guard<std::mutex> lock(preview.Lock());
        std::memcpy(preview.StatusBlock(), frame.data + frame.length - trailer, trailer);
    }
    // From here the frame points into the shared decoded record, which the next decode overwrites.
    frame = GrabbedFrame{decoded.pixels, size_t(decoded.byteLength), decoded.width, decoded.height};
    return true;
}

void CSampleGrabberCB_MJPG::ConvertStill(const GrabbedFrame& frame, uint8_t* still)
{
    std::memcpy(still, frame.data, size_t(frame.width) * size_t(frame.height) * 3);
}

void CSampleGrabberCB_MJPG::ConvertToDib(const GrabbedFrame& frame, uint8_t* dib, uint8_t*)
{
    RowCopy::FlipSwapRedBlue(frame.data, frame.width, frame.height, dib);
}
