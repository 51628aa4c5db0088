// The part of the controller's state that the frame grabber reads and writes.
// Each field is written whole by one thread and polled by others.
#pragma once

#include "ILenscore.h"

#include <atomic>
#include <cstdint>

enum StillState : int32_t {
    StillIdle = 0,       // preview: convert and deliver every frame
    StillSaved = 1,
    StillFailed = 2,
    StillSwitching = 3,  // frames are ignored while the size changes
    StillFromStream = 4, // keep the next frame of the running stream
    StillAtStillSize = 5,
    StillRawDump = 6,    // write the next raw frame to "RawData.raw"
};

struct CaptureState {
    std::atomic<int32_t> captureBusy{0};  // written by CaptureStill and its worker
    std::atomic<int32_t> stillState{0};   // written by the caller, the still worker and the streaming thread
    std::atomic<int32_t> captureStep{0};  // written by the still worker
    std::atomic<FrameSize> previewSize{FrameSize{0, 0}};
    std::atomic<FrameSize> stillSize{FrameSize{0, 0}};
};
