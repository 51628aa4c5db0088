/*
 * Reads bottom-up BGR frames: the preview is a straight copy, while the still is flipped top-down
 * with red and blue swapped.
 */
#include "CSampleGrabberCB_RGB24.h"

#include "CameraDevice.h"
#include "RowCopy.h"

#include <cstring>

CSampleGrabberCB_RGB24::CSampleGrabberCB_RGB24(const GrabberSetup& setup)
    : CSampleGrabberCB(setup, GrabberTraits{kSubtypeRGB24, 0, 3, 8, 3})
{
}

void CSampleGrabberCB_RGB24::ConvertStill(const GrabbedFrame& frame, uint8_t* still)
{
    RowCopy::FlipSwapRedBlue(frame.data, frame.width, frame.height, still);
}

void CSampleGrabberCB_RGB24::ConvertToDib(const GrabbedFrame& frame, uint8_t* dib, uint8_t*)
{
    std::memcpy(dib, frame.data, size_t(frame.width) * size_t(frame.height) * 3);
}
