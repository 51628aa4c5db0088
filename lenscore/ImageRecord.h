// Sizing and release of an image record's pixel buffer (the still store, the decoded
// JPEG frame and the caller's record of GetStillImage all follow the same rule).
#pragma once

#include "ILenscore.h"

#include <cstddef>
#include <cstdint>

class ImageRecord {
public:
    // channels x width x height x bits / 8, or 0 when a value is out of range.
    static size_t ByteCount(int32_t width, int32_t height, int32_t bits, int32_t channels);

    // Keeps the buffer when all four values match; otherwise replaces it with a
    // zero-filled one of the new size. False (and an empty record) when allocation fails.
    static bool Reallocate(StillImageRecord& record, int32_t width, int32_t height, int32_t bits, int32_t channels);

    // Frees the pixels and zeroes every field.
    static void Release(StillImageRecord& record);
};
