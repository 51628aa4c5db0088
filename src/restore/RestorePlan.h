// Turns the analysis and the chosen steps into one correction per frame. Every temporal
// step looks only at frames of the same scene: a cut, a missing or a damaged frame ends
// its window.
#pragma once

#include "restore/FrameCorrection.h"
#include "restore/RestoreSteps.h"

#include <array>
#include <vector>

class RestoreAnalysis;

class RestorePlan {
public:
    // Frames on each side whose light and positions set a frame's own, where the scene's
    // course is no low polynomial.
    static constexpr int kLevelRadius = 12;
    static constexpr int kPathRadius = 15;
    // The strongest corrections the steps make; beyond them the picture is left as it is.
    static constexpr double kMaxGainChange = 0.4;   // deflicker: gains 1 / 1.4 .. 1.4
    static constexpr double kMaxFadeGamma = 1.5;    // colour: the strongest fade undone
    static constexpr double kFadeDeadband = 0.03;   // colour: below this cyan fade a scene is not faded
    // How fast each dye of colour film kept in the dark fades against the cyan (red record,
    // green, blue): cyan and yellow go first, magenta lasts.
    static constexpr std::array<double, 3> kDyeFade{1.0, 0.3, 0.83};

    RestorePlan(const RestoreAnalysis& analysis, const RestoreSteps& steps);

    const RestoreSteps& Steps() const { return m_steps; }
    int Count() const { return static_cast<int>(m_frames.size()); }
    const FrameCorrection& Frame(int n) const { return m_frames[static_cast<size_t>(n)]; }
    // The scene's fade estimate, as found (the gamma that undoes it); 0 unfaded.
    double SceneFade(int scene) const;

private:
    void Deflicker(const RestoreAnalysis& analysis, int first, int end);
    void Colour(const RestoreAnalysis& analysis, int first, int end);
    double FadeByCast(const RestoreAnalysis& analysis, int first, int end) const;
    static double FadeByDetail(const RestoreAnalysis& analysis, int first, int end);
    void Stabilise(const RestoreAnalysis& analysis, int first, int end);

    RestoreSteps m_steps;
    std::vector<FrameCorrection> m_frames;
    std::vector<double> m_sceneFade;
};
