/*
 * Precomputes, once per output column, the left source byte offset and its horizontal weight in
 * 1/256. Each output row then blends two source rows by the vertical weight.
 */
#include "Bilinear.h"

#include <algorithm>
#include <vector>

void SampleBilinear(const RgbImage& in, double x0, double y0, double step, RgbImage* out)
{
    const int w = out->width;
    std::vector<int> column(static_cast<size_t>(w));
    std::vector<uint16_t> weight(static_cast<size_t>(w));
    for (int x = 0; x < w; ++x) {
        // Clamping to width - 1.001 keeps int(p) below the last column for widths above 1. For
        // width 640, p stops at 638.999, which gives column 638 with weight round(0.999 * 256) =
        // 256.
        const double p = std::clamp(x0 + x * step, 0.0, std::max(0.0, in.width - 1.001));
        column[size_t(x)] = 3 * int(p);
        weight[size_t(x)] = uint16_t((p - int(p)) * 256 + 0.5);
    }
    const int lastColumn = 3 * (in.width - 1);
    for (int y = 0; y < out->height; ++y) {
        const double p = std::clamp(y0 + y * step, 0.0, std::max(0.0, in.height - 1.001));
        const int j = int(p);
        const uint32_t wy = uint32_t((p - j) * 256 + 0.5);
        const uint8_t* __restrict top = in.Row(j);
        const uint8_t* __restrict low = in.Row(std::min(j + 1, in.height - 1));
        uint8_t* __restrict dst = out->Row(y);
        for (int x = 0; x < w; ++x) {
            const int i = column[size_t(x)];
            const int k = std::min(i + 3, lastColumn);
            const uint32_t wx = weight[size_t(x)];
            for (int c = 0; c < 3; ++c) {
                const uint32_t a = top[i + c] * (256 - wx) + top[k + c] * wx;
                const uint32_t b = low[i + c] * (256 - wx) + low[k + c] * wx;
                // Each weight pair sums to 256, so the blend carries 16 fraction bits, and adding
                // 32768 rounds to nearest before the shift. A flat 200 gives (200 * 65536 + 32768)
                // >> 16 = 200.
                dst[3 * x + c] = uint8_t((a * (256 - wy) + b * wy + 32768) >> 16);
            }
        }
    }
}
