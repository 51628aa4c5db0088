// The sprocket hole found by the frame search, in image pixels.
#pragma once

#include <cstdint>

struct HoleRecord {
    int Left = -1;
    int Top = -1;
    int Right = -1;
    int Bottom = -1;
    int MeasuredTop = -1;  // top edge as seen by the probe row, band coordinates
    int Kind = 1;
    int ProbeOk = -1;      // 1 when a probe row lay inside a hole of plausible length
    int Status = -1;       // 1 valid, -1 invalid
    uint8_t flags[2] = {0, 0};
};
