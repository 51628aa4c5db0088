// Collects the frames a camera's streaming thread delivers, for tests that wait for them.
#pragma once

#include "CameraDevice.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

class FrameCollector {
public:
    CameraDevice::FrameSink Sink()
    {
        // Called on the camera's streaming thread; it copies the bytes under the lock, and the
        // collector must outlive the streaming.
        return [this](const uint8_t* data, size_t length) {
            std::lock_guard<std::mutex> lock(lock_);
            frames_.emplace_back(data, data + length);
            changed_.notify_all();
        };
    }
    bool WaitFor(size_t count, std::chrono::seconds limit = std::chrono::seconds(10))
    {
        std::unique_lock<std::mutex> lock(lock_);
        // The predicate covers spurious wakeups; false when fewer than count frames came within
        // limit.
        return changed_.wait_for(lock, limit, [&] { return frames_.size() >= count; });
    }
    std::vector<std::vector<uint8_t>> Frames()
    {
        std::lock_guard<std::mutex> lock(lock_);
        return frames_;
    }
    // Needs at least one frame, for example after WaitFor(1) returned true.
    std::vector<uint8_t> First()
    {
        std::lock_guard<std::mutex> lock(lock_);
        return frames_.front();
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::vector<uint8_t>> frames_;
};
