// What the reel knows about one film frame: its scene, where the camera looked, and
// every fault put into it. Positions and offsets are in pixels of the reel's picture,
// x to the right and y down from its top left corner; pixel (i, j) covers [i, i+1) x
// [j, j+1).
#pragma once

#include <vector>

struct DustSpeck {
    double x = 0, y = 0;  // centre
    double radius = 0;    // half opaque here; solid to radius - 1, gone at radius + 1
    bool light = false;   // a hole in the emulsion rather than dirt on it
};

struct FrameTruth {
    int frame = 0;
    int scene = 0;            // scenes count from 0 in film order
    bool cut = false;         // the first frame of its scene
    double dx = 0, dy = 0;    // gate weave: the picture moved by this much against the hole
    // The camera: centre of view in scene units (one unit is the picture height at zoom
    // 1) and zoom; motion is how far the picture's centre content moved since the
    // previous frame of the scene, in pixels (0 on a cut).
    double cameraX = 0, cameraY = 0, zoom = 1;
    double motionX = 0, motionY = 0;
    double gain = 1;          // exposure of this frame against the clean film
    double fade = 0;          // dye fade of the scene, 0 unfaded .. 1
    double scratchX = -1;     // centre of the vertical scratch, -1 without one
    std::vector<DustSpeck> dust;

    bool operator==(const FrameTruth&) const = default;
};

inline bool operator==(const DustSpeck& a, const DustSpeck& b)
{
    return a.x == b.x && a.y == b.y && a.radius == b.radius && a.light == b.light;
}
