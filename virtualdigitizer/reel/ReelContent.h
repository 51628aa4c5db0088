// What a reel shows, before any fault: procedural scenes, or the pictures of a folder
// or a video. Not safe to share between threads.
#pragma once

#include "RgbImage.h"
#include "SceneScript.h"

class ReelContent {
public:
    // Where a film frame stands in its content.
    struct Shot {
        int scene = 0;
        bool cut = false;
        CameraPose pose;
        double motionX = 0, motionY = 0;  // pixels the centre content moved since the previous frame
        double fadeShare = 1;             // share of the reel's fade this scene carries
    };

    virtual ~ReelContent() = default;
    virtual Shot Describe(int frame) = 0;
    // The frame's picture with its content moved by (dx, dy) pixels into out, already
    // sized. False when the picture could not be read (out is then mid-grey).
    virtual bool Draw(int frame, double dx, double dy, RgbImage* out) = 0;
};
