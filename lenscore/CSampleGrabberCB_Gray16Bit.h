// 16-bit gray carried in a two-byte stream: the still keeps the samples as they are,
// the preview shows each sample's high byte.
#pragma once

#include "CSampleGrabberCB.h"

class CSampleGrabberCB_Gray16Bit : public CSampleGrabberCB {
public:
    explicit CSampleGrabberCB_Gray16Bit(const GrabberSetup& setup);

protected:
    void ConvertStill(const GrabbedFrame& frame, uint8_t* still) override;
    void ConvertToDib(const GrabbedFrame& frame, uint8_t* dib, uint8_t* statusBlock) override;
};
