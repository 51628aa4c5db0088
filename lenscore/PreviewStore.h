// The process-wide preview picture handed to the frame callback: a bottom-up 24-bit
// BGR buffer, its bitmap header and the latest status block. The streaming thread
// writes all of it, and calls the callback, while holding Lock().
#pragma once

#include "ILenscore.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

class PreviewStore {
public:
    static constexpr size_t kStatusBytes = kStatusBlock840Bytes;

    static PreviewStore& Instance();

    std::mutex& Lock() { return lock_; }

    // Keeps the buffer while it already holds width x height x 3 bytes, else replaces
    // it. False, with no buffer left, when the allocation fails.
    bool EnsureSize(int32_t width, int32_t height);

    uint8_t* Pixels() { return pixels_.get(); }
    size_t Size() const { return size_; }
    BitmapInfoHeader& Header() { return header_; }
    uint8_t* StatusBlock() { return status_; }
    void SetSampleTime(double time) { sampleTime_ = time; }
    double SampleTime() const { return sampleTime_; }

    // Fills the header for a width x height 24-bit picture, all other fields zero.
    void SetHeader(int32_t width, int32_t height);

private:
    PreviewStore() = default;

    std::mutex lock_;
    std::unique_ptr<uint8_t[]> pixels_;  // all fields below: under lock_
    size_t size_ = 0;
    BitmapInfoHeader header_{};
    uint8_t status_[kStatusBytes]{};
    double sampleTime_ = 0;
};
