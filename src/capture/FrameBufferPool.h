// Buffers for the intake's frame copies, taken back once a copy is done with and handed
// out again: a new buffer of a still's size costs a page fault for every 4 KiB written
// into it, a good share of a captured still's work. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class FrameBufferPool {
public:
    // Buffers kept for reuse, at most: enough for the copies that a capture keeps going
    // at once (the worker's still, the shown one and the next in line) to come back.
    static constexpr size_t kKept = 3;

    // A buffer of bytes, not cleared: a kept one of that size if there is one.
    static std::unique_ptr<uint8_t[]> Take(size_t bytes);
    // Takes a buffer of bytes back; it is freed when the pool is full.
    static void Give(std::unique_ptr<uint8_t[]> buffer, size_t bytes);
    // Frees every kept buffer.
    static void Clear();
    static size_t KeptCount();
};
