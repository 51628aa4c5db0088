/*
 * Converts U Y V Y frames whose last row holds status bytes. Every other row is converted, the
 * still top-down in RGB and the preview bottom-up in BGR, and the status row's place is zeroed in
 * both. The status bytes go into the preview's status block, padded with zeros. ConvertStillAndDib
 * produces both outputs with one RowPair call per row.
 */
#include "CSampleGrabberCB_UYVY_Kadrix.h"

#include "CameraDevice.h"
#include "YuvConverter.h"

#include <algorithm>
#include <cstring>

CSampleGrabberCB_UYVY_Kadrix::CSampleGrabberCB_UYVY_Kadrix(const GrabberSetup& setup)
    : CSampleGrabberCB(setup, GrabberTraits{kSubtypeUYVY, kSubtypeYUY2, 2, 8, 3})
{
}

void CSampleGrabberCB_UYVY_Kadrix::ConvertStill(const GrabbedFrame& frame, uint8_t* still)
{
    const size_t srcRow = size_t(frame.width) * 2;
    const size_t dstRow = size_t(frame.width) * 3;
    for (int32_t row = 0; row + 1 < frame.height; ++row)
        YuvConverter::Row(frame.data + size_t(row) * srcRow, frame.width, still + size_t(row) * dstRow,
                          YuvConverter::Order::Rgb, false);
    // The still's last row is black because the source's last row is status, not picture.
    std::memset(still + size_t(frame.height - 1) * dstRow, 0, dstRow);
}

// Where a source row goes in the bottom-up preview; nullptr past the last picture row.
uint8_t* CSampleGrabberCB_UYVY_Kadrix::DibRow(const GrabbedFrame& frame, uint8_t* dib, int32_t row)
{
    // Example with height 480: source row 0 goes to DIB row 478, row 478 to DIB row 0, and row 479
    // has no place.
    if (row + 1 >= frame.height)
        return nullptr;
    return dib + size_t(frame.height - 2 - row) * size_t(frame.width) * 3;
}

void CSampleGrabberCB_UYVY_Kadrix::CopyStatusBlock(const GrabbedFrame& frame, uint8_t* statusBlock)
{
    const size_t srcRow = size_t(frame.width) * 2;
    const uint8_t* statusRow = frame.data + size_t(frame.height - 1) * srcRow;
    // A row shorter than kStatusBlockBytes is copied whole and the rest is zeroed, so the block
    // never keeps bytes from an earlier frame.
    const size_t statusBytes = std::min<size_t>(kStatusBlockBytes, srcRow);
    std::memcpy(statusBlock, statusRow, statusBytes);
    std::memset(statusBlock + statusBytes, 0, kStatusBlockBytes - statusBytes);
}

void CSampleGrabberCB_UYVY_Kadrix::ConvertToDib(const GrabbedFrame& frame, uint8_t* dib, uint8_t* statusBlock)
{
    const size_t srcRow = size_t(frame.width) * 2;
    const size_t dstRow = size_t(frame.width) * 3;
    CopyStatusBlock(frame, statusBlock);

    // Bottom-up: the last memory row is the top of the picture, the status row's place.
    std::memset(dib + size_t(frame.height - 1) * dstRow, 0, dstRow);
    for (int32_t row = 0; row + 1 < frame.height; ++row)
        YuvConverter::Row(frame.data + size_t(row) * srcRow, frame.width, DibRow(frame, dib, row),
                          YuvConverter::Order::Bgr, false, DibRow(frame, dib, row + 1));
}

void CSampleGrabberCB_UYVY_Kadrix::ConvertStillAndDib(const GrabbedFrame& frame, uint8_t* still, uint8_t* dib,
                                                      uint8_t* statusBlock)
{
    const size_t srcRow = size_t(frame.width) * 2;
    const size_t dstRow = size_t(frame.width) * 3;
    CopyStatusBlock(frame, statusBlock);
    std::memset(still + size_t(frame.height - 1) * dstRow, 0, dstRow);
    std::memset(dib + size_t(frame.height - 1) * dstRow, 0, dstRow);
    for (int32_t row = 0; row + 1 < frame.height; ++row)
        YuvConverter::RowPair(frame.data + size_t(row) * srcRow, frame.width, still + size_t(row) * dstRow,
                              DibRow(frame, dib, row), DibRow(frame, dib, row + 1));
}
