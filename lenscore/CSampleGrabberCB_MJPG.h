// Compressed frames: each frame passes through the private temporary file, its status
// trailer (the last 148 bytes, 840 on kind 8) is kept, and the decoded RGB picture is
// what the still and the preview are made from.
#pragma once

#include "CSampleGrabberCB.h"

class CSampleGrabberCB_MJPG : public CSampleGrabberCB {
public:
    explicit CSampleGrabberCB_MJPG(const GrabberSetup& setup);

protected:
    bool PrepareFrame(GrabbedFrame& frame) override;
    void ConvertStill(const GrabbedFrame& frame, uint8_t* still) override;
    void ConvertToDib(const GrabbedFrame& frame, uint8_t* dib, uint8_t* statusBlock) override;

private:
    size_t TrailerBytes() const;
};
