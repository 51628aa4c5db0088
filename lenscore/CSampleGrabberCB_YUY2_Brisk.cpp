/*
 * Converts the Brisk camera's frames so both outputs come out turned by 180 degrees. Each row is
 * mirrored during conversion. The still also reverses the row order, while the preview relies on
 * the bottom-up DIB layout for the vertical turn.
 */
#include "CSampleGrabberCB_YUY2_Brisk.h"

#include "CameraDevice.h"
#include "YuvConverter.h"

CSampleGrabberCB_YUY2_Brisk::CSampleGrabberCB_YUY2_Brisk(const GrabberSetup& setup)
    : CSampleGrabberCB(setup, GrabberTraits{kSubtypeYUY2, kSubtypeUYVY, 2, 8, 3})
{
}

void CSampleGrabberCB_YUY2_Brisk::ConvertStill(const GrabbedFrame& frame, uint8_t* still)
{
    // The first source pixel becomes the last stored pixel.
    const size_t srcRow = size_t(frame.width) * 2;
    const size_t dstRow = size_t(frame.width) * 3;
    auto stored = [&](int32_t row) {
        // Example with height 480: source row 0 is stored in still row 479 and row 479 in still
        // row 0; the row after the last maps to null.
        return row < frame.height ? still + size_t(frame.height - 1 - row) * dstRow : nullptr;
    };
    for (int32_t row = 0; row < frame.height; ++row)
        YuvConverter::Row(frame.data + size_t(row) * srcRow, frame.width, stored(row), YuvConverter::Order::Rgb, true,
                          stored(row + 1));
}

void CSampleGrabberCB_YUY2_Brisk::ConvertToDib(const GrabbedFrame& frame, uint8_t* dib, uint8_t*)
{
    // Rows in source order in a bottom-up picture, each mirrored: shown turned by 180 degrees.
    const size_t srcRow = size_t(frame.width) * 2;
    const size_t dstRow = size_t(frame.width) * 3;
    for (int32_t row = 0; row < frame.height; ++row)
        YuvConverter::Row(frame.data + size_t(row) * srcRow, frame.width, dib + size_t(row) * dstRow,
                          YuvConverter::Order::Bgr, true);
}
