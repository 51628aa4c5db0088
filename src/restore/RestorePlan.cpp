#include "restore/RestorePlan.h"

#include "restore/RestoreAnalysis.h"
#include "restore/SceneTrend.h"

#include <algorithm>
#include <cmath>

namespace {

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    const auto middle = values.begin() + static_cast<long>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

}  // namespace

RestorePlan::RestorePlan(const RestoreAnalysis& analysis, const RestoreSteps& steps)
    : m_steps(steps), m_frames(static_cast<size_t>(analysis.Count()))
{
    const std::vector<int> scenes = analysis.Scenes();
    for (size_t n = 0; n < scenes.size(); ++n) {
        m_frames[n].scene = scenes[n];
        m_frames[n].stepX = analysis.Frames()[n].dx;
        m_frames[n].stepY = analysis.Frames()[n].dy;
    }
    m_sceneFade.assign(scenes.empty() ? 0 : static_cast<size_t>(*std::max_element(scenes.begin(), scenes.end()) + 1),
                       0.0);
    for (int first = 0; first < Count();) {
        int end = first + 1;
        while (end < Count() && scenes[static_cast<size_t>(end)] == scenes[static_cast<size_t>(first)])
            ++end;
        if (scenes[static_cast<size_t>(first)] >= 0) {
            if (steps.deflicker)
                Deflicker(analysis, first, end);
            if (steps.color)
                Colour(analysis, first, end);
            if (steps.stabilize)
                Stabilise(analysis, first, end);
        }
        first = end;
    }
}

double RestorePlan::SceneFade(int scene) const
{
    return scene >= 0 && scene < static_cast<int>(m_sceneFade.size()) ? m_sceneFade[static_cast<size_t>(scene)] : 0;
}

// The light of each frame against the scene's first, from the changes measured on what
// consecutive frames both show: what the camera sees may change, the light course holds
// only flicker and real changes of light. Its trend over the scene is kept, the rest is
// flicker.
void RestorePlan::Deflicker(const RestoreAnalysis& analysis, int first, int end)
{
    std::vector<double> light;
    double sum = 0;
    for (int n = first; n < end; ++n) {
        if (n > first)
            sum += analysis.Frame(n).light;
        light.push_back(sum);
    }
    const std::vector<double> wanted = SceneTrend::Fit(light, kLevelRadius);
    for (int n = first; n < end; ++n) {
        const size_t i = static_cast<size_t>(n - first);
        // A black frame has no level to correct towards.
        const double gain = analysis.Frame(n).level > 2 ? std::exp(wanted[i] - light[i]) : 1;
        m_frames[static_cast<size_t>(n)].gain = std::clamp(gain, 1 / (1 + kMaxGainChange), 1 + kMaxGainChange);
    }
}

// Dye fading thins each dye layer's density by its own share: red and blue grow lighter
// against green, and their detail flatter. A scene's colour of its own may do either (a
// sunset is red), seldom both: a scene counts as faded as far as both signs agree, and no
// further than the strongest fade undone, so a scene meant to be red stays red.
void RestorePlan::Colour(const RestoreAnalysis& analysis, int first, int end)
{
    const double fade = std::min(FadeByCast(analysis, first, end), FadeByDetail(analysis, first, end));
    if (!(fade >= kFadeDeadband))
        return;
    const double undo = std::min(fade, (1 - 1 / kMaxFadeGamma) / kDyeFade[0]);
    m_sceneFade[static_cast<size_t>(m_frames[static_cast<size_t>(first)].scene)] = 1 / (1 - undo * kDyeFade[0]);
    for (int n = first; n < end; ++n) {
        FrameCorrection& f = m_frames[static_cast<size_t>(n)];
        for (size_t c = 0; c < 3; ++c)
            f.gamma[c] = 1 / (1 - undo * kDyeFade[c]);
    }
}

// The fade that the channels' mean densities show: only the part of their difference
// along the fade's direction (red and blue lighter than green, red most) counts.
double RestorePlan::FadeByCast(const RestoreAnalysis& analysis, int first, int end) const
{
    std::array<std::vector<double>, 3> densities;
    for (int n = first; n < end; ++n) {
        // The deflicker's gain lightens every channel alike.
        const double lift = std::log10(m_frames[static_cast<size_t>(n)].gain);
        for (size_t c = 0; c < 3; ++c)
            densities[c].push_back(analysis.Frame(n).density[c] - lift);
    }
    const std::array<double, 3> d{Median(densities[0]), Median(densities[1]), Median(densities[2])};
    const double towardsRed = kDyeFade[0] - kDyeFade[1], towardsBlue = kDyeFade[2] - kDyeFade[1];
    // A fade f at mean density m leaves red and blue lighter than green by
    // f * m * (kDyeFade[c] - kDyeFade[1]).
    const double along = -((d[0] - d[1]) * towardsRed + (d[2] - d[1]) * towardsBlue) /
                         (towardsRed * towardsRed + towardsBlue * towardsBlue);
    const double shown = (d[0] + d[1] + d[2]) / 3, share = (kDyeFade[0] + kDyeFade[1] + kDyeFade[2]) / 3;
    const double original = shown + along * share;  // shown = original * (1 - f * share)
    return original > 0.05 ? along / original : 0;
}

// The fade that the detail of red and blue against green's shows: each channel keeps
// 1 - f * kDyeFade[c] of its density, so of its detail.
double RestorePlan::FadeByDetail(const RestoreAnalysis& analysis, int first, int end)
{
    std::array<std::vector<double>, 2> ratios;
    for (int n = first; n < end; ++n) {
        ratios[0].push_back(analysis.Frame(n).detail[0]);
        ratios[1].push_back(analysis.Frame(n).detail[2]);
    }
    double along = 0, across = 0;
    for (size_t i = 0; i < 2; ++i) {
        const double r = Median(ratios[i]), slope = kDyeFade[i == 0 ? 0 : 2] - r * kDyeFade[1];
        along += (1 - r) * slope;
        across += slope * slope;
    }
    return across > 0 ? along / across : 0;
}

void RestorePlan::Stabilise(const RestoreAnalysis& analysis, int first, int end)
{
    std::vector<double> pathX, pathY;
    double x = 0, y = 0;
    for (int n = first; n < end; ++n) {
        if (n > first) {
            x += analysis.Frame(n).dx;
            y += analysis.Frame(n).dy;
        }
        pathX.push_back(x);
        pathY.push_back(y);
    }
    const std::vector<double> smoothX = SceneTrend::Fit(pathX, kPathRadius), smoothY = SceneTrend::Fit(pathY, kPathRadius);
    for (int n = first; n < end; ++n) {
        const size_t i = static_cast<size_t>(n - first);
        FrameCorrection& f = m_frames[static_cast<size_t>(n)];
        f.moveX = smoothX[i] - pathX[i];
        f.moveY = smoothY[i] - pathY[i];
        if (n > first) {
            f.previousX = smoothX[i] - pathX[i - 1];
            f.previousY = smoothY[i] - pathY[i - 1];
        }
    }
}
