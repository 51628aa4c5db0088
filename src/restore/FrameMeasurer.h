// Measures the frames of a sequence one after another, in order: levels, the move from
// the frame before, and whether a new scene starts.
#pragma once

#include "restore/FrameStats.h"

#include <memory>

class STImage;

class FrameMeasurer {
public:
    FrameMeasurer();
    ~FrameMeasurer();
    FrameMeasurer(const FrameMeasurer&) = delete;
    FrameMeasurer& operator=(const FrameMeasurer&) = delete;

    // The next frame (8-bit RGB). Its move and cut are against the last frame given here.
    FrameStats Measure(const STImage& picture);
    // The next frame is missing or damaged: what follows starts a new scene.
    FrameStats Missing();

    // How alike two scenes' thumbnails must be at least for one frame to follow the
    // other in one scene (normalised cross-correlation).
    static constexpr double kSameSceneCorrelation = 0.5;
    // How strongly the previous frame must be found moved in the next (the phase
    // correlation's peak, 1 for the same picture) for both to be one scene.
    static constexpr double kSameSceneMatch = 0.2;

private:
    struct Previous;
    std::unique_ptr<Previous> m_previous;  // empty after a missing frame
};
