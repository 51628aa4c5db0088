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

// Dye fading thins the cyan and yellow dyes first: the red and blue records grow lighter
// in the mid-tones and shadows (a power curve on the light), and the picture turns red-
// magenta. The curve that brings both back to green is the fade; the one both share is
// undone, so a cast of one channel alone (a sunset, a blue sky) is the picture's own and
// stays.
void RestorePlan::Colour(const RestoreAnalysis& analysis, int first, int end)
{
    std::array<std::vector<double>, 3> means;
    for (int n = first; n < end; ++n) {
        const double gain = m_frames[static_cast<size_t>(n)].gain;
        for (int c = 0; c < 3; ++c)
            means[c].push_back(std::clamp(analysis.Frame(n).mean[c] * gain / 255, 0.01, 0.99));
    }
    const double green = Median(means[1]);
    const double gamma = std::min(std::log(green) / std::log(Median(means[0])), std::log(green) / std::log(Median(means[2])));
    if (!(gamma >= kFadeDeadband))
        return;
    const double undo = std::min(gamma, kMaxFadeGamma);
    m_sceneFade[static_cast<size_t>(m_frames[static_cast<size_t>(first)].scene)] = undo;
    for (int n = first; n < end; ++n) {
        FrameCorrection& f = m_frames[static_cast<size_t>(n)];
        f.gamma[0] = f.gamma[2] = undo;
    }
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
