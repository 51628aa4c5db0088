// Row operations shared by the grabbers and the still writers. All buffers are packed
// rows of width pixels; none of them may overlap.
#pragma once

#include <cstdint>

class RowCopy {
public:
    // 3-byte pixels: the last source row becomes the first, and the first and third
    // byte of every pixel change places (RGB <-> BGR).
    static void FlipSwapRedBlue(const uint8_t* src, int32_t width, int32_t height, uint8_t* dst);

    // One row of little-endian 16-bit samples to their high bytes.
    static void HighBytes(const uint8_t* src, int32_t samples, uint8_t* dst);

    // One row of little-endian 16-bit gray samples to 3-byte gray pixels from the high byte.
    static void HighBytesToGray24(const uint8_t* src, int32_t width, uint8_t* dst);
};
