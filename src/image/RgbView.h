// Read-only view of a packed RGB picture (three bytes per pixel, rows top-down).
#pragma once

#include <cstdint>

struct RgbView {
    const uint8_t* data = nullptr;
    int width = 0;
    int height = 0;

    bool IsOk() const { return data && width > 0 && height > 0; }
    // (3 R + 6 G + B) / 10 in integers.
    int Luma(int x, int y) const
    {
        const uint8_t* p = data + (static_cast<long>(y) * width + x) * 3;
        return (3 * p[0] + 6 * p[1] + p[2]) / 10;
    }
};
