// A picture as interleaved 8-bit RGB rows without padding: what the reel draws and
// what its users compare.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A level rounded and held to 0 .. 255.
inline uint8_t Byte(double v)
{
    return uint8_t((v < 0 ? 0 : v > 255 ? 255 : v) + 0.5);
}

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width * height * 3

    void Resize(int newWidth, int newHeight)
    {
        width = newWidth;
        height = newHeight;
        pixels.resize(size_t(width) * size_t(height) * 3);
    }
    uint8_t* Row(int y) { return pixels.data() + size_t(y) * size_t(width) * 3; }
    const uint8_t* Row(int y) const { return pixels.data() + size_t(y) * size_t(width) * 3; }
};
