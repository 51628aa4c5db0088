/*
 * Draws procedural scenes. SceneScript finds the scene holding a frame, a cache of three
 * ScenePlate paintings supplies its background, and DrawThings paints the scene's moving discs
 * over it. Both Describe and Draw call m_script.At, which can append scenes, so neither method is
 * const.
 */
#include "SceneContent.h"

#include <algorithm>
#include <cmath>

SceneContent::SceneContent(uint64_t seed, int width, int height, double largestOffset)
    : m_script(seed), m_width(width), m_height(height), m_margin(largestOffset)
{
}

ReelContent::Shot SceneContent::Describe(int frame)
{
    const Scene& scene = m_script.At(frame);
    Shot shot;
    shot.scene = scene.index;
    shot.cut = frame == scene.first;
    shot.pose = scene.Pose(frame);
    shot.fadeShare = scene.fadeShare;
    // Motion is the previous pose minus this one, in picture pixels. Example: height 480, zoom 1,
    // panX 0.001 gives motionX = -0.48, so content moves left as the camera pans right. A cut has
    // no earlier frame in its scene and keeps 0.
    if (!shot.cut) {
        const CameraPose before = scene.Pose(frame - 1);
        const double scale = m_height * shot.pose.zoom;
        shot.motionX = (before.x - shot.pose.x) * scale;
        shot.motionY = (before.y - shot.pose.y) * scale;
    }
    return shot;
}

bool SceneContent::Draw(int frame, double dx, double dy, RgbImage* out)
{
    const Scene& scene = m_script.At(frame);
    PlateFor(scene).Sample(scene.Pose(frame), dx, dy, out);
    DrawThings(scene, frame, dx, dy, out);
    return true;
}

const ScenePlate& SceneContent::PlateFor(const Scene& scene)
{
    // Each request advances the clock, so m_used records the order of last use.
    ++m_clock;
    for (size_t i = 0; i < m_plates.size(); ++i) {
        if (m_plates[i].SceneIndex() == scene.index) {
            m_used[i] = m_clock;
            return m_plates[i];
        }
    }
    // On a miss, the plate with the smallest stamp is repainted. Unused plates have stamp 0 and
    // scene index -1, which no scene has.
    const size_t oldest = size_t(std::min_element(m_used.begin(), m_used.end()) - m_used.begin());
    m_plates[oldest].Paint(scene, m_width, m_height, m_margin);
    m_used[oldest] = m_clock;
    return m_plates[oldest];
}

// The moving things, drawn over the view with an edge one pixel wide.
void SceneContent::DrawThings(const Scene& scene, int frame, double dx, double dy, RgbImage* out) const
{
    const CameraPose pose = scene.Pose(frame);
    const double scale = m_height * pose.zoom;
    const int t = frame - scene.first;
    for (const MovingThing& thing : scene.things) {
        // Scene offset from the camera, scaled to pixels, plus the picture centre and the shift.
        // The -0.5 puts pixel centres at whole coordinates.
        const double cx = (thing.x + thing.vx * t - pose.x) * scale + m_width / 2.0 + dx - 0.5;
        const double cy = (thing.y + thing.vy * t - pose.y) * scale + m_height / 2.0 + dy - 0.5;
        const double r = thing.radius * scale;
        // The box reaches one pixel past the radius to hold the soft edge, clipped to the picture.
        const int x0 = std::max(0, int(std::floor(cx - r - 1))), x1 = std::min(m_width - 1, int(std::ceil(cx + r + 1)));
        const int y0 = std::max(0, int(std::floor(cy - r - 1))), y1 = std::min(m_height - 1, int(std::ceil(cy + r + 1)));
        for (int y = y0; y <= y1; ++y) {
            uint8_t* row = out->Row(y);
            for (int x = x0; x <= x1; ++x) {
                // Alpha is 1 within r - 0.5 of the centre and 0 beyond r + 0.5. Example: r = 3 at
                // distance 3 gives 0.5.
                const double alpha = std::clamp(r + 0.5 - std::hypot(x - cx, y - cy), 0.0, 1.0);
                for (int c = 0; c < 3; ++c)
                    row[3 * x + c] = uint8_t(row[3 * x + c] + (thing.rgb[c] - row[3 * x + c]) * alpha + 0.5);
            }
        }
    }
}
