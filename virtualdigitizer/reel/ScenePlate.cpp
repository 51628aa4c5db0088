/*
 * Paints one scene into a plate image measured in scene units, then resamples it for each frame.
 * Paint sizes the plate from the camera's first and last poses and fills the noise lattice from
 * the scene seed; then PaintBackground and PaintShapes draw over it. Noise and Fractal read that
 * lattice, so it must be filled before any painting. Disc and Box touch pixels only through Blend,
 * which clips and adds grain. Sample maps picture pixels linearly onto the plate and passes the
 * mapping to SampleBilinear.
 */
#include "ScenePlate.h"

#include "Bilinear.h"
#include "ReelRandom.h"

#include <algorithm>
#include <cmath>

namespace {

}  // namespace

// Doubles let shading go beyond 0 .. 255 until Byte rounds and clamps.
struct SceneRgb {
    double r, g, b;
};

namespace {

SceneRgb Mixed(const SceneRgb& a, const SceneRgb& b, double t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

double Smooth(double t)
{
    // Smoothstep: its slope is zero at 0 and 1, so the interpolated noise shows no creases along
    // lattice lines.
    return t * t * (3 - 2 * t);
}

}  // namespace

// Colours and proportions of a kind of scene.
struct ScenePlate::Look {
    SceneRgb skyTop, skyLow, groundFar, groundNear;
    double horizon;      // scene v of the boundary between sky (or wall) and ground
    double hills;        // height of the horizon's undulation
    double texture;      // strength of the ground's fine detail
    double clouds;       // strength of soft brightness in the sky
    SceneRgb shape, shapeAlt; // colours of the hard-edged shapes
    SceneRgb highlight;
    bool sun = false;
    bool planks = false; // a floor of boards instead of rough ground

    static Look For(SceneKind kind)
    {
        switch (kind) {
        case SceneKind::Sunset:
            return {{70, 20, 60}, {250, 110, 35}, {70, 25, 25}, {25, 10, 15}, 0.62, 0.02, 0.25, 0.3,
                    {15, 5, 10}, {40, 15, 20}, {255, 235, 170}, true, false};
        case SceneKind::Beach:
            return {{60, 120, 210}, {190, 215, 240}, {30, 90, 140}, {225, 200, 150}, 0.5, 0.0, 0.35, 0.2,
                    {200, 60, 40}, {240, 240, 230}, {255, 255, 250}, false, false};
        case SceneKind::Forest:
            return {{120, 160, 110}, {200, 215, 170}, {50, 80, 30}, {70, 55, 30}, 0.4, 0.05, 0.6, 0.1,
                    {60, 40, 25}, {30, 70, 25}, {250, 250, 200}, false, false};
        case SceneKind::Room:
            return {{200, 170, 130}, {160, 120, 90}, {140, 90, 50}, {100, 60, 35}, 0.68, 0.0, 0.3, 0.05,
                    {90, 50, 40}, {50, 70, 110}, {255, 250, 220}, false, true};
        // Meadow also covers any kind not listed.
        case SceneKind::Meadow:
        default:
            return {{70, 120, 200}, {180, 210, 235}, {110, 150, 60}, {60, 115, 35}, 0.45, 0.04, 0.5, 0.35,
                    {40, 70, 30}, {170, 60, 50}, {255, 255, 210}, false, false};
        }
    }
};

void ScenePlate::Paint(const Scene& scene, int width, int height, double marginPixels)
{
    m_scene = scene.index;
    m_width = width;
    m_height = height;
    // Pan is linear in time and zoom changes by a constant factor per frame, so the extreme views
    // of a scene are its first and last poses.
    const CameraPose first = scene.Pose(scene.first);
    const CameraPose last = scene.Pose(scene.first + scene.length - 1);
    // Zooming in needs finer paint than the picture's own scale.
    m_scale = height * std::min(1.5, std::max(first.zoom, last.zoom));
    // Half the view in scene units at the smallest zoom, which is the widest view. Example:
    // 640x480 at zoom 1 gives halfW = 0.667 and halfH = 0.5.
    const double halfW = width / (2.0 * height * std::min(first.zoom, last.zoom));
    const double halfH = 1.0 / (2.0 * std::min(first.zoom, last.zoom));
    // The margin is marginPixels plus three pixels, converted to scene units by the picture
    // height.
    const double margin = (marginPixels + 3) / height;
    m_left = std::min(first.x, last.x) - halfW - margin;
    m_top = std::min(first.y, last.y) - halfH - margin;
    const double right = std::max(first.x, last.x) + halfW + margin;
    const double bottom = std::max(first.y, last.y) + halfH + margin;
    // Rounding up and adding one pixel keeps the plate covering the right and bottom edges of the
    // extent.
    m_plate.Resize(int(std::ceil((right - m_left) * m_scale)) + 1, int(std::ceil((bottom - m_top) * m_scale)) + 1);

    // The lattice has its own stream, so filling it never shifts the draws for shapes.
    ReelRandom lattice(scene.seed, kLatticeStream, 0);
    // All 65536 lattice values lie in [0, 1).
    for (float& v : m_lattice)
        v = float(lattice.Uniform());
    const Look look = Look::For(scene.kind);
    PaintBackground(look);
    PaintShapes(look, scene.seed);
}

float ScenePlate::Noise(double u, double v) const
{
    const double fu = std::floor(u), fv = std::floor(v);
    // Going through int64 and masking with 255 wraps negative cells too. Example: u = -0.3 gives
    // fu = -1 and iu = 255. The noise repeats every 256 units.
    const int iu = int(int64_t(fu) & 255), iv = int(int64_t(fv) & 255);
    const int iu1 = (iu + 1) & 255, iv1 = (iv + 1) & 255;
    const double tu = Smooth(u - fu), tv = Smooth(v - fv);
    // Blends the four surrounding lattice values with smoothed weights: along u first, then
    // between the two rows.
    const double top = m_lattice[size_t(iv * 256 + iu)] * (1 - tu) + m_lattice[size_t(iv * 256 + iu1)] * tu;
    const double low = m_lattice[size_t(iv1 * 256 + iu)] * (1 - tu) + m_lattice[size_t(iv1 * 256 + iu1)] * tu;
    return float(top * (1 - tv) + low * tv);
}

// Sum of octaves, each twice as fine and half as strong; about 0 .. 1.
float ScenePlate::Fractal(double u, double v, double frequency, int octaves) const
{
    // Frequency grows by 2.1 and weight shrinks by 0.55 per octave. Dividing by the summed weights
    // keeps the result inside the lattice's 0 .. 1.
    double sum = 0, weight = 0.5, total = 0;
    for (int o = 0; o < octaves; ++o) {
        // Each octave from another part of the lattice, so they do not line up.
        sum += weight * Noise(u * frequency + 37.0 * o, v * frequency + 91.0 * o);
        total += weight;
        frequency *= 2.1;
        weight *= 0.55;
    }
    return float(sum / total);
}

void ScenePlate::PaintBackground(const Look& look)
{
    for (int j = 0; j < m_plate.height; ++j) {
        uint8_t* row = m_plate.Row(j);
        // u and v are taken at pixel centres.
        const double v = m_top + (j + 0.5) / m_scale;
        for (int i = 0; i < m_plate.width; ++i) {
            const double u = m_left + (i + 0.5) / m_scale;
            // The horizon undulates with noise read along the fixed row v = 5.5; with hills at 0
            // it is flat.
            const double horizon = look.horizon + look.hills * (Noise(u * 3, 5.5) - 0.5) * 2;
            SceneRgb c;
            if (v < horizon) {
                // The sky blends from skyTop to skyLow over the 0.6 units above the horizon;
                // higher up it is plain skyTop.
                const double t = std::clamp((v - (horizon - 0.6)) / 0.6, 0.0, 1.0);
                c = Mixed(look.skyTop, look.skyLow, t);
                // Clouds appear only where the fractal exceeds 0.45, at twice the excess, capped
                // at full strength.
                const double cloud = look.clouds * std::max(0.0, Fractal(u, v * 2.5, 3, 3) - 0.45) * 2;
                c = Mixed(c, {245, 240, 235}, std::min(1.0, cloud));
            } else {
                // t is 0 at the horizon and reaches 1 at 0.4 units below it.
                const double t = std::clamp((v - horizon) / 0.4, 0.0, 1.0);
                c = Mixed(look.groundFar, look.groundNear, t);
                // Fine detail grows towards the viewer, as it does on real ground.
                const double detail = Fractal(u, v, 12 + 30 * t, 5) - 0.5;
                double shade = 1 + look.texture * detail * 1.6;
                if (look.planks)
                    shade *= (std::fmod(u * 8 + 4, 1.0) < 0.04) ? 0.55 : 1.0;
                c = {c.r * shade, c.g * shade, c.b * shade};
            }
            // Byte clamps shading that went above 255 or below 0.
            row[3 * i] = Byte(c.r);
            row[3 * i + 1] = Byte(c.g);
            row[3 * i + 2] = Byte(c.b);
        }
    }
}

void ScenePlate::PaintShapes(const Look& look, uint64_t seed)
{
    // Shapes use the shape stream, so for one seed they come out the same whatever else is
    // painted.
    ReelRandom random(seed, kShapeStream, 0);
    // The span covers the whole plate, margin included.
    const double left = m_left, right = m_left + m_plate.width / m_scale;
    const double span = right - left;
    if (look.sun) {
        const uint8_t sun[3] = {255, 215, 140};
        Disc(left + span * random.Range(0.3, 0.7), look.horizon - 0.08, 0.07, sun, 1);
    }
    // Hard-edged things standing on the ground: trees, houses, furniture.
    const int shapes = int(span * 6) + 3;
    for (int s = 0; s < shapes; ++s) {
        // Odd and even shapes alternate between the two colours, each pulled up to 30% towards
        // grey.
        const SceneRgb c = Mixed(s % 2 ? look.shape : look.shapeAlt, {128, 128, 128}, random.Range(0, 0.3));
        const uint8_t rgb[3] = {Byte(c.r), Byte(c.g), Byte(c.b)};
        const double u = left + span * random.Uniform();
        const double w = random.Range(0.03, 0.12), h = random.Range(0.08, 0.3);
        // The shape's base lies between the horizon and 0.12 units below it, and the box rises
        // from there.
        const double base = look.horizon + random.Range(0.0, 0.12);
        Box(u - w / 2, base - h, u + w / 2, base, rgb);
        // Half the shapes get a disc centred on the top edge of their box.
        if (random.Chance(0.5))
            Disc(u, base - h, w * random.Range(0.8, 1.4), rgb, 1);
        if (random.Chance(0.5)) {
            const uint8_t lit[3] = {Byte(c.r * 0.5 + 120), Byte(c.g * 0.5 + 110), Byte(c.b * 0.5 + 60)};
            Box(u - w / 6, base - h * 0.7, u + w / 10, base - h * 0.45, lit);
        }
    }
    // Small bright highlights: glints, flowers, lamps; a few pixels across.
    const uint8_t glint[3] = {Byte(look.highlight.r), Byte(look.highlight.g), Byte(look.highlight.b)};
    // Example: a span of 1.5 gives 35 highlights.
    const int highlights = int(span * 20) + 5;
    for (int s = 0; s < highlights; ++s) {
        const double u = left + span * random.Uniform();
        const double v = look.horizon + random.Range(-0.2, 0.45);
        // The radius is 1 to 2.5 picture pixels, turned into scene units by the picture height.
        Disc(u, v, random.Range(1.0, 2.5) / m_height, glint, 1);
    }
}

void ScenePlate::Blend(int i, int j, const uint8_t* rgb, double alpha)
{
    // Clipping here lets Disc and Box loop past the plate edges. Zero alpha is skipped.
    if (i < 0 || j < 0 || i >= m_plate.width || j >= m_plate.height || alpha <= 0)
        return;
    uint8_t* p = m_plate.Row(j) + 3 * i;
    // Painted things carry a grain of their own, not a flat colour.
    const double grain = 1 + 0.3 * (Noise(i * 40.0 / m_scale + 17, j * 40.0 / m_scale + 29) - 0.5);
    for (int c = 0; c < 3; ++c)
        p[c] = Byte(p[c] + (rgb[c] * grain - p[c]) * std::min(alpha, 1.0));
}

// A disc with an edge one plate pixel wide.
void ScenePlate::Disc(double u, double v, double radius, const uint8_t* rgb, double opacity)
{
    // Centre in plate pixel coordinates; the -0.5 makes pixel centres fall on whole numbers.
    const double ci = (u - m_left) * m_scale - 0.5, cj = (v - m_top) * m_scale - 0.5;
    const double r = radius * m_scale;
    // The loops run one pixel past the radius to hold the soft edge; Blend discards what falls
    // outside.
    for (int j = int(std::floor(cj - r - 1)); j <= int(std::ceil(cj + r + 1)); ++j)
        for (int i = int(std::floor(ci - r - 1)); i <= int(std::ceil(ci + r + 1)); ++i)
            Blend(i, j, rgb, opacity * std::clamp(r + 0.5 - std::hypot(i - ci, j - cj), 0.0, 1.0));
}

void ScenePlate::Box(double u0, double v0, double u1, double v1, const uint8_t* rgb)
{
    // Each pixel gets the area of itself that the box covers. Example: a left edge at 2.3 gives
    // column 2 a cover of 0.7.
    const double i0 = (u0 - m_left) * m_scale, i1 = (u1 - m_left) * m_scale;
    const double j0 = (v0 - m_top) * m_scale, j1 = (v1 - m_top) * m_scale;
    for (int j = int(std::floor(j0)); j < int(std::ceil(j1)); ++j) {
        const double cover = std::min(j + 1.0, j1) - std::max(double(j), j0);
        for (int i = int(std::floor(i0)); i < int(std::ceil(i1)); ++i)
            Blend(i, j, rgb, cover * (std::min(i + 1.0, i1) - std::max(double(i), i0)));
    }
}

void ScenePlate::Sample(const CameraPose& pose, double dx, double dy, RgbImage* out) const
{
    // Plate position of a picture pixel is linear in each axis on its own.
    const double step = m_scale / (m_height * pose.zoom);
    // Plate position of picture pixel 0: the camera centre on the plate, moved back half a picture
    // and by the shift, converted from centres to indices.
    const double ax = (pose.x - m_left) * m_scale + (0.5 - dx - m_width / 2.0) * step - 0.5;
    const double ay = (pose.y - m_top) * m_scale + (0.5 - dy - m_height / 2.0) * step - 0.5;
    SampleBilinear(m_plate, ax, ay, step, out);
}
