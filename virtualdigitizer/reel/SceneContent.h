// Procedural scenes from a seed: a few painted plates kept at hand, so the frames of a
// scene (and the neighbours the digitizer's gate shows beside a frame) cost only a
// resampling each.
#pragma once

#include "ReelContent.h"
#include "ScenePlate.h"
#include "SceneScript.h"

#include <array>
#include <cstdint>

class SceneContent : public ReelContent {
public:
    SceneContent(uint64_t seed, int width, int height, double largestOffset);

    Shot Describe(int frame) override;
    bool Draw(int frame, double dx, double dy, RgbImage* out) override;

private:
    const ScenePlate& PlateFor(const Scene& scene);
    void DrawThings(const Scene& scene, int frame, double dx, double dy, RgbImage* out) const;

    SceneScript m_script;
    int m_width, m_height;
    double m_margin;
    std::array<ScenePlate, 3> m_plates;
    std::array<uint64_t, 3> m_used{};  // when each plate was last asked for
    uint64_t m_clock = 0;
};
