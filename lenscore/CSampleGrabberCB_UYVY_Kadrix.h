// The film digitizer (kinds 6 and 7) in U Y V Y: its last row carries the 148-byte
// status block instead of picture, so both products show that row black.
#pragma once

#include "CSampleGrabberCB.h"

class CSampleGrabberCB_UYVY_Kadrix : public CSampleGrabberCB {
public:
    explicit CSampleGrabberCB_UYVY_Kadrix(const GrabberSetup& setup);

protected:
    void ConvertStill(const GrabbedFrame& frame, uint8_t* still) override;
    void ConvertToDib(const GrabbedFrame& frame, uint8_t* dib, uint8_t* statusBlock) override;
    void ConvertStillAndDib(const GrabbedFrame& frame, uint8_t* still, uint8_t* dib, uint8_t* statusBlock) override;

private:
    static uint8_t* DibRow(const GrabbedFrame& frame, uint8_t* dib, int32_t row);
    static void CopyStatusBlock(const GrabbedFrame& frame, uint8_t* statusBlock);
};
