// First-in-first-out queue of stills between the frame intake (producer, streaming
// thread) and the capture worker (only consumer), guarded by its own lock.
#pragma once

#include "capture/StillRecord.h"

#include <cstddef>
#include <deque>
#include <mutex>

class StillQueue {
public:
    void Push(StillRecord record);
    // Moves the front record into out; false when the queue is empty.
    bool Pop(StillRecord& out);
    void Clear();
    size_t Size() const;
    // The largest depth seen since the last Clear or ResetPeak.
    size_t PeakDepth() const;
    void ResetPeak();

private:
    mutable std::mutex lock;
    std::deque<StillRecord> records;
    size_t peak = 0;
};
