// A rendered picture as full-range YCbCr planes: luma at full size, chroma halved
// horizontally (4:2:2), each plane padded to whole 8-row blocks for the JPEG encoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct YuvPlanes {
    int width = 0;         // even
    int height = 0;
    int paddedHeight = 0;  // height rounded up to a multiple of 8
    std::vector<uint8_t> y;
    std::vector<uint8_t> u;
    std::vector<uint8_t> v;

    void Resize(int newWidth, int newHeight)
    {
        width = newWidth;
        height = newHeight;
        paddedHeight = (newHeight + 7) / 8 * 8;
        y.resize(size_t(width) * paddedHeight);
        u.resize(size_t(width / 2) * paddedHeight);
        v.resize(size_t(width / 2) * paddedHeight);
    }
    uint8_t* Y(int row) { return y.data() + size_t(row) * width; }
    uint8_t* U(int row) { return u.data() + size_t(row) * (width / 2); }
    uint8_t* V(int row) { return v.data() + size_t(row) * (width / 2); }
    const uint8_t* Y(int row) const { return y.data() + size_t(row) * width; }
    const uint8_t* U(int row) const { return u.data() + size_t(row) * (width / 2); }
    const uint8_t* V(int row) const { return v.data() + size_t(row) * (width / 2); }
};
