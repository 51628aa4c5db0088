// The Brisk camera (kind 4) declares YUY2 but sends U Y V Y groups and is mounted
// upside down: both products are turned by 180 degrees.
#pragma once

#include "CSampleGrabberCB.h"

class CSampleGrabberCB_YUY2_Brisk : public CSampleGrabberCB {
public:
    explicit CSampleGrabberCB_YUY2_Brisk(const GrabberSetup& setup) : CSampleGrabberCB(setup) {}

    bool Accepts(uint32_t subtype) const override;

protected:
    int32_t StillBits() const override { return 8; }
    int32_t StillChannels() const override { return 3; }
    size_t SourceBytesPerPixel() const override { return 2; }
    void ConvertStill(const GrabbedFrame& frame, uint8_t* still) override;
    void ConvertToDib(const GrabbedFrame& frame, uint8_t* dib, uint8_t* statusBlock) override;
};
