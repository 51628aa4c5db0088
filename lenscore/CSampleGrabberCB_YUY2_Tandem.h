// The Tandem cameras (kinds 2 and 3) send 16-bit gray declared as YUY2; they are read
// exactly like the 16-bit gray grabber, with the still-size check of BufferCB.
#pragma once

#include "CSampleGrabberCB_Gray16Bit.h"

class CSampleGrabberCB_YUY2_Tandem : public CSampleGrabberCB_Gray16Bit {
public:
    explicit CSampleGrabberCB_YUY2_Tandem(const GrabberSetup& setup) : CSampleGrabberCB_Gray16Bit(setup) {}
};
