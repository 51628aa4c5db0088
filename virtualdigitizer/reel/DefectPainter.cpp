#include "DefectPainter.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// How much of each dye's density a fully faded scene has lost: cyan (absorbs red) and
// yellow (absorbs blue) go first, magenta lasts, so faded film turns red-magenta.
constexpr double kDyeLoss[3] = {0.6, 0.18, 0.5};
// Faded film also lifts its blacks: a little stain density everywhere is lost too.
constexpr double kDarkest = 1.0 / 400;

}  // namespace

double DefectPainter::Tone(int c, double value, double gain, double fade)
{
    // The exposure changes the light that made the picture; the fade then thins each
    // dye layer's density.
    const double light = std::clamp(value / 255 * gain, kDarkest, 1.0);
    const double density = -std::log10(light) * (1 - kDyeLoss[c] * fade);
    return 255 * std::pow(10.0, -density);
}

void DefectPainter::Apply(const FrameTruth& truth, RgbImage* picture)
{
    if (truth.gain != 1 || truth.fade != 0)
        ApplyTone(truth.gain, truth.fade, picture);
    for (const DustSpeck& speck : truth.dust)
        DrawSpeck(speck, picture);
    if (truth.scratchX >= 0)
        DrawScratch(truth.scratchX, picture);
}

void DefectPainter::ApplyTone(double gain, double fade, RgbImage* picture)
{
    std::array<std::array<uint8_t, 256>, 3> table;
    for (int c = 0; c < 3; ++c)
        for (int v = 0; v < 256; ++v)
            table[size_t(c)][size_t(v)] = Byte(Tone(c, v, gain, fade));
    uint8_t* p = picture->pixels.data();
    const size_t count = size_t(picture->width) * size_t(picture->height);
    for (size_t i = 0; i < count; ++i, p += 3) {
        p[0] = table[0][p[0]];
        p[1] = table[1][p[1]];
        p[2] = table[2][p[2]];
    }
}

// Solid inside its radius, fading out over two pixels around it.
void DefectPainter::DrawSpeck(const DustSpeck& speck, RgbImage* picture)
{
    const double reach = speck.radius + 1;
    const int x0 = std::max(0, int(std::floor(speck.x - reach))), x1 = std::min(picture->width - 1, int(std::ceil(speck.x + reach)));
    const int y0 = std::max(0, int(std::floor(speck.y - reach))), y1 = std::min(picture->height - 1, int(std::ceil(speck.y + reach)));
    const uint8_t ink[3] = {uint8_t(speck.light ? 238 : 22), uint8_t(speck.light ? 236 : 20), uint8_t(speck.light ? 230 : 18)};
    for (int y = y0; y <= y1; ++y) {
        uint8_t* row = picture->Row(y);
        for (int x = x0; x <= x1; ++x) {
            // Pixel centres at +0.5, as the positions are continuous.
            const double d = std::hypot(x + 0.5 - speck.x, y + 0.5 - speck.y);
            const double alpha = std::clamp((reach - d) / 2, 0.0, 1.0);
            for (int c = 0; c < 3; ++c)
                row[3 * x + c] = Byte(row[3 * x + c] + (ink[c] - row[3 * x + c]) * alpha);
        }
    }
}

// A bright line about two pixels wide down the whole picture.
void DefectPainter::DrawScratch(double x, RgbImage* picture)
{
    const int x0 = std::max(0, int(std::floor(x - 1.5))), x1 = std::min(picture->width - 1, int(std::ceil(x + 1.5)));
    for (int y = 0; y < picture->height; ++y) {
        uint8_t* row = picture->Row(y);
        for (int i = x0; i <= x1; ++i) {
            const double alpha = 0.65 * std::clamp(1 - std::abs(i + 0.5 - x) / 1.5, 0.0, 1.0);
            for (int c = 0; c < 3; ++c)
                row[3 * i + c] = Byte(row[3 * i + c] + (232 - row[3 * i + c]) * alpha);
        }
    }
}
