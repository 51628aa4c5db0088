// What auto contrast needs to know of a region of an 8-bit RGB picture: per channel the
// lowest and highest level present and the sum of the levels. One pass, in vectors where
// the processor has them.
#pragma once

#include <cstdint>

struct RegionLevels {
    int lowest[3] = {256, 256, 256};  // 256 and -1: no pixels
    int highest[3] = {-1, -1, -1};
    uint64_t sums[3] = {0, 0, 0};

    // Columns x0 .. x1 - 1, rows y0 .. y1 - 1 (inside the picture) of pixels, width a row.
    static RegionLevels Measure(const uint8_t* pixels, int width, int x0, int y0, int x1, int y1);
};
