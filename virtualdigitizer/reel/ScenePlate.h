// One scene painted once, large enough for every view its camera takes, and sampled
// per frame with bilinear interpolation at any sub-pixel offset. The painting is
// procedural: sky or walls with gradients, textured ground with fine detail, hard-edged
// shapes and small bright highlights, in the colours of the scene's kind.
#pragma once

#include "RgbImage.h"
#include "SceneScript.h"

#include <array>
#include <cstdint>
#include <vector>

class ScenePlate {
public:
    // Paints `scene` for pictures of width x height, with room for offsets of up to
    // marginPixels beyond the views of its camera.
    void Paint(const Scene& scene, int width, int height, double marginPixels);
    // The view of `pose` with its content moved by (dx, dy) pixels, into out (sized by
    // the caller to the painted picture size).
    void Sample(const CameraPose& pose, double dx, double dy, RgbImage* out) const;

    int SceneIndex() const { return m_scene; }

private:
    struct Look;
    void PaintBackground(const Look& look);
    void PaintShapes(const Look& look, uint64_t seed);
    void Disc(double u, double v, double radius, const uint8_t* rgb, double opacity);
    void Box(double u0, double v0, double u1, double v1, const uint8_t* rgb);
    void Blend(int i, int j, const uint8_t* rgb, double alpha);
    float Noise(double u, double v) const;
    float Fractal(double u, double v, double frequency, int octaves) const;

    int m_scene = -1;
    int m_width = 0, m_height = 0;  // picture size
    double m_scale = 0;             // plate pixels per scene unit
    double m_left = 0, m_top = 0;   // scene position of the plate's corner
    RgbImage m_plate;
    std::array<float, 256 * 256> m_lattice{};
};
