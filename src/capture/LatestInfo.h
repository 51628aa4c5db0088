// The information record of the newest frame with a "new" flag, for the panels' status
// display. Written by the frame intake, read by the GUI thread.
#pragma once

#include "capture/FrameInfo.h"

#include <mutex>

class LatestInfo {
public:
    void Store(const FrameInfo& info);
    // Copies the newest record into out and clears the flag; false when nothing new came.
    bool TakeNew(FrameInfo& out);
    FrameInfo Peek() const;

private:
    mutable std::mutex lock;
    FrameInfo info;
    bool fresh = false;
};
