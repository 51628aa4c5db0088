// One frame of a movie file as the "idx1" index lists it.
#pragma once

#include <cstdint>

struct FrameIndexEntry {
    uint32_t chunkId = 0;   // "00dc"
    int64_t position = 0;   // where the chunk starts in the file; kept, not written
    uint32_t size = 0;      // chunk size as written: data plus padding
    uint8_t keyframe = 0;

    // The index flags word: 0x10 (key frame) or 0.
    uint32_t IndexFlags() const;
};
