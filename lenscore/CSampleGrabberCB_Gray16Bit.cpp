/*
 * Keeps the two-byte samples unchanged as the still and builds the preview row by row from each
 * sample's high byte. Row order is reversed to make the picture bottom-up, and the status block is
 * left untouched.
 */
#include "CSampleGrabberCB_Gray16Bit.h"

#include "CameraDevice.h"
#include "RowCopy.h"

#include <cstring>

CSampleGrabberCB_Gray16Bit::CSampleGrabberCB_Gray16Bit(const GrabberSetup& setup)
    : CSampleGrabberCB(setup, GrabberTraits{kSubtypeYUY2, kSubtypeUYVY, 2, 16, 1})
{
}

void CSampleGrabberCB_Gray16Bit::ConvertStill(const GrabbedFrame& frame, uint8_t* still)
{
    std::memcpy(still, frame.data, size_t(frame.width) * size_t(frame.height) * 2);
}

void CSampleGrabberCB_Gray16Bit::ConvertToDib(const GrabbedFrame& frame, uint8_t* dib, uint8_t*)
{
    const size_t srcRow = size_t(frame.width) * 2;
    const size_t dibRow = size_t(frame.width) * 3;
    // With height 480, source row 479 becomes DIB row 0 and source row 0 the last DIB row.
    for (int32_t row = 0; row < frame.height; ++row)
        RowCopy::HighBytesToGray24(frame.data + size_t(frame.height - 1 - row) * srcRow, frame.width,
                                   dib + size_t(row) * dibRow);
}
