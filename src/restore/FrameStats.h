// What the analysis keeps of one frame: enough for every step of the render to decide
// without looking at the reel again.
#pragma once

#include <array>

struct FrameStats {
    bool valid = false;   // decoded; a missing or damaged frame is a boundary for every step
    bool cut = false;     // first frame of a scene
    int width = 0;
    int height = 0;
    double level = 0;     // mean luma, 0..255
    std::array<double, 3> mean{};  // per channel R, G, B
    std::array<double, 3> low{};   // per channel, the 1st percentile
    std::array<double, 3> high{};  // per channel, the 99th percentile
    // Per channel, the mean optical density of the picture (-log10 of the light, 0..2.4):
    // a dye's fade scales its density.
    std::array<double, 3> density{};
    // Per channel R, G, B: how much its density changes where green's changes (the
    // median ratio; green's is 1). Shading and texture change all alike, a fade scales each.
    std::array<double, 3> detail{};
    double dx = 0;        // the picture's move from the previous frame, in pixels
    double dy = 0;
    // The change of light from the previous frame on the picture both show (the log of
    // its ratio): flicker and fades, but no change of what the camera sees.
    double light = 0;
};
