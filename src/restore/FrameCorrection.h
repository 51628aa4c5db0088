// What the render does to one frame, worked out from the analysis before any frame is
// rendered: a tone curve (deflicker gain and the scene's colour levels) and a move.
#pragma once

#include <array>

struct FrameCorrection {
    int scene = -1;  // -1: missing or damaged, left alone
    double gain = 1;  // deflicker
    // Dye fade per channel R, G, B: out = 255 * (in / 255) ^ gamma (after the gain).
    std::array<double, 3> gamma{1, 1, 1};
    // Colour levels per channel R, G, B: out = scale * in + offset (after the fade).
    std::array<double, 3> scale{1, 1, 1};
    std::array<double, 3> offset{0, 0, 0};
    // The move that puts the frame onto the smoothed camera path.
    double moveX = 0;
    double moveY = 0;
    // The picture's move from the previous frame as measured (for the neighbours of dust).
    double stepX = 0;
    double stepY = 0;
    // The move that puts the previous frame (as decoded) onto this frame's place, to fill
    // the border the move uncovers.
    double previousX = 0;
    double previousY = 0;
};
