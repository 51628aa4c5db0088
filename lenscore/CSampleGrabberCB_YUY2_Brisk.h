// The Brisk camera (kind 4) declares YUY2 but sends U Y V Y groups and is mounted
// upside down: both products are turned by 180 degrees.
#pragma once

#include "CSampleGrabberCB.h"

class CSampleGrabberCB_YUY2_Brisk : public CSampleGrabberCB {
public:
    explicit CSampleGrabberCB_YUY2_Brisk(const GrabberSetup& setup);

protected:
    void ConvertStill(const GrabbedFrame& frame, uint8_t* still) override;
    void ConvertToDib(const GrabbedFrame& frame, uint8_t* dib, uint8_t* statusBlock) override;
};
