// Small made sequences with known faults: a textured picture (smooth enough to move by
// any fraction of a pixel exactly) per scene, moved, lit and faded as each frame says.
#pragma once

#include "image/STImage.h"
#include "restore/FrameLoader.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

struct MadeFrame {
    int scene = 0;
    double x = 0, y = 0;   // where the camera looks: the picture moves by -x, -y
    double gain = 1;       // exposure
    double fade = 0;       // dye fade 0 .. 1: the cyan and yellow dyes thinned most
    std::array<double, 3> tint{1, 1, 1};  // the scene's own colour
    struct Speck {
        int x, y, radius, value;
        bool inPicture = false;  // a highlight of the picture (moves with it), not dirt
    };
    std::vector<Speck> specks;
    bool missing = false;
    int width = 160, height = 120;
};

// Fine detail: values on a 3-pixel grid, bilinear between them.
inline double Grain(int scene, double x, double y)
{
    const auto at = [scene](long i, long j) {
        uint32_t h = static_cast<uint32_t>(i * 73856093) ^ static_cast<uint32_t>(j * 19349663) ^
                     static_cast<uint32_t>(scene * 83492791);
        h ^= h >> 13;
        h *= 0x5bd1e995;
        h ^= h >> 15;
        return (h & 0xff) / 255.0 - 0.5;
    };
    const double gx = x / 3, gy = y / 3;
    const long i = static_cast<long>(std::floor(gx)), j = static_cast<long>(std::floor(gy));
    const double fx = gx - i, fy = gy - j;
    return (at(i, j) * (1 - fx) + at(i + 1, j) * fx) * (1 - fy) + (at(i, j + 1) * (1 - fx) + at(i + 1, j + 1) * fx) * fy;
}

inline double Texture(int scene, double x, double y, int channel)
{
    const double s = scene * 1.7 + channel * 0.3;
    return 120 + 50 * Grain(scene, x, y) + 40 * std::sin(0.13 * x + 0.05 * y + s) + 35 * std::sin(0.07 * x - 0.17 * y + 2 * s) +
           25 * std::sin(0.31 * x + 0.23 * y + 3 * s) * std::cos(0.11 * y - s);
}

inline void Render(const MadeFrame& f, STImage& picture)
{
    picture.Allocate(f.width, f.height, 8, 3);
    for (int y = 0; y < f.height; ++y) {
        for (int x = 0; x < f.width; ++x) {
            for (int c = 0; c < 3; ++c) {
                double v = Texture(f.scene, x + f.x, y + f.y, c) * f.tint[c] * f.gain;
                static constexpr double kDyeLoss[3] = {0.6, 0.18, 0.5};
                if (f.fade > 0)
                    v = 255 * std::pow(std::fmax(v, 0.5) / 255, 1 - kDyeLoss[c] * f.fade);
                for (const MadeFrame::Speck& s : f.specks) {
                    const double d = s.inPicture ? std::hypot(x + f.x - s.x, y + f.y - s.y) : std::hypot(x - s.x, y - s.y);
                    if (d <= s.radius)
                        v = s.value;
                }
                picture.data[(static_cast<size_t>(y) * f.width + x) * 3 + c] =
                    static_cast<uint8_t>(std::lround(std::fmin(255, std::fmax(0, v))));
            }
        }
    }
}

// The frames rendered once, handed out as a FrameLoader would from files.
class MadeSequence {
public:
    explicit MadeSequence(std::vector<MadeFrame> frames) : m_frames(std::move(frames))
    {
        for (const MadeFrame& f : m_frames) {
            auto picture = std::make_shared<STImage>();
            if (!f.missing)
                Render(f, *picture);
            m_pictures.push_back(picture);
        }
    }
    FrameLoader Loader() const
    {
        return [this](int n, STImage& out, std::string* problem) {
            const STImage& p = *m_pictures.at(static_cast<size_t>(n));
            if (!p.data) {
                if (problem)
                    *problem = "missing";
                return false;
            }
            out.Allocate(p.width, p.height, 8, 3);
            std::copy(p.data, p.data + p.BufferSize(), out.data);
            return true;
        };
    }
    const std::vector<MadeFrame>& Frames() const { return m_frames; }
    int Count() const { return static_cast<int>(m_frames.size()); }

private:
    std::vector<MadeFrame> m_frames;
    std::vector<std::shared_ptr<STImage>> m_pictures;
};

// The same sequence without the faults named.
inline MadeFrame Clean(MadeFrame f, bool position, bool light, bool fade, bool dust)
{
    if (position)
        f.x = std::round(f.x), f.y = std::round(f.y);
    if (light)
        f.gain = 1;
    if (fade)
        f.fade = 0;
    if (dust)
        f.specks.clear();
    return f;
}
