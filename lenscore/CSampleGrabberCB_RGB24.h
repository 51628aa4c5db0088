// Cameras that deliver a bottom-up BGR picture: the preview is the frame itself, the
// still is turned top-down in RGB order.
#pragma once

#include "CSampleGrabberCB.h"

class CSampleGrabberCB_RGB24 : public CSampleGrabberCB {
public:
    explicit CSampleGrabberCB_RGB24(const GrabberSetup& setup);

protected:
    void ConvertStill(const GrabbedFrame& frame, uint8_t* still) override;
    void ConvertToDib(const GrabbedFrame& frame, uint8_t* dib, uint8_t* statusBlock) override;
};
