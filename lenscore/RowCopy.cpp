/*
 * Copies pixel rows between packed buffers, either reversing row and byte order or keeping the
 * high byte of 16-bit samples.
 */
#include "RowCopy.h"

#include <cstddef>

void RowCopy::FlipSwapRedBlue(const uint8_t* src, int32_t width, int32_t height, uint8_t* dst)
{
    const size_t rowBytes = size_t(width) * 3;
    for (int32_t row = 0; row < height; ++row) {
        // With height 3, output row 0 reads source row 2.
        const uint8_t* in = src + size_t(height - 1 - row) * rowBytes;
        uint8_t* out = dst + size_t(row) * rowBytes;
        for (int32_t x = 0; x < width; ++x, in += 3, out += 3) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
    }
}

void RowCopy::HighBytes(const uint8_t* src, int32_t samples, uint8_t* dst)
{
    // Byte 2i+1 is the high byte; e.g. 0x1234, stored as 34 12, gives 0x12.
    for (int32_t i = 0; i < samples; ++i)
        dst[i] = src[2 * i + 1];
}

void RowCopy::HighBytesToGray24(const uint8_t* src, int32_t width, uint8_t* dst)
{
    for (int32_t x = 0; x < width; ++x, dst += 3) {
        const uint8_t gray = src[2 * x + 1];
        dst[0] = gray;
        dst[1] = gray;
        dst[2] = gray;
    }
}
