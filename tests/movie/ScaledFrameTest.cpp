// The combine scales every frame with STImage::ResizeFrom; this holds its fast form to the
// hundredths formula, sample for sample, over the sizes a combine meets.
#include "image/STImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {
// Computes what ResizeFrom must give. Positions advance in hundredths of a source pixel by a
// truncated step, and each channel blends four neighbours with integer weights summing to 10 000,
// truncating the quotient. For 118 → 144 the step is 81, so column 3 samples at 243: pixels 2 and
// 3, weighted 57 and 43.
template <typename Sample>
std::vector<int64_t> DirectResize(const STImage& src, int w, int h)
{
    const int stepY = static_cast<int>(static_cast<double>(src.height) / h * 100);
    const int stepX = static_cast<int>(static_cast<double>(src.width) / w * 100);
    const int limitY = (src.height - 1) * 100, limitX = (src.width - 1) * 100;
    const auto* in = reinterpret_cast<const Sample*>(src.data);
    const auto at = [&](int x, int y, int c) {
        return static_cast<int64_t>(in[(static_cast<size_t>(y / 100) * src.width + x / 100) * src.channels + c]);
    };
    std::vector<int64_t> out;
    for (int i = 0, sy = 0; i < h; ++i, sy += stepY) {
        const int y0 = std::clamp(sy / 100 * 100, 0, limitY);
        // On the last row y1 stays at y0, and the clamp on x1 does the same for the last column.
        const int y1 = y0 == limitY ? y0 : std::clamp(y0 + 100, 0, limitY);
        const int64_t fy = sy % 100;
        for (int j = 0, sx = 0; j < w; ++j, sx += stepX) {
            const int x0 = std::clamp(sx / 100 * 100, 0, limitX);
            const int x1 = std::clamp(sx / 100 * 100 + 100, 0, limitX);
            const int64_t fx = sx % 100;
            for (int c = 0; c < src.channels; ++c) {
                const int64_t top = at(x0, y0, c) * (100 - fx) + at(x1, y0, c) * fx;
                const int64_t bottom = at(x0, y1, c) * (100 - fx) + at(x1, y1, c) * fx;
                out.push_back((top * (100 - fy) + bottom * fy) / 10000);
            }
        }
    }
    return out;
}

// Reads an image's buffer as samples of the given width, widened to int64_t so both sides compare
// as one type.
template <typename Sample>
std::vector<int64_t> Samples(const STImage& image)
{
    const auto* p = reinterpret_cast<const Sample*>(image.data);
    return std::vector<int64_t>(p, p + image.BufferSize() / sizeof(Sample));
}
}

TEST(ScaledFrame, ResizeFromEqualsTheHundredthsFormula)
{
    const struct {
        int srcW, srcH, w, h;
    } cases[] = {{118, 87, 144, 108}, {87, 118, 61, 83}, {1, 1, 9, 9}, {300, 2, 192, 1},
                 {2, 200, 1, 108}, {7, 5, 7, 5}, {33, 17, 200, 3},
                 // a frame into the movie's picture, enlarged and reduced: whole rows of vector blocks
                 {1182, 90, 1440, 110}, {1182, 60, 960, 40}};
    // A fixed seed gives the same random pictures on every run.
    std::mt19937 random(5);
    for (const auto& c : cases) {
        for (int bits : {8, 16}) {
            for (int channels : {1, 3}) {
                STImage src, dst;
                ASSERT_TRUE(src.Allocate(c.srcW, c.srcH, bits, channels));
                // The buffer is filled byte by byte, so 16-bit samples get random values in both
                // bytes.
                for (size_t i = 0; i < src.BufferSize(); ++i)
                    src.data[i] = static_cast<uint8_t>(random());
                ASSERT_TRUE(dst.ResizeFrom(src, c.w, c.h));
                const auto expected = bits == 8 ? DirectResize<uint8_t>(src, c.w, c.h) : DirectResize<uint16_t>(src, c.w, c.h);
                const auto got = bits == 8 ? Samples<uint8_t>(dst) : Samples<uint16_t>(dst);
                EXPECT_EQ(got, expected) << c.srcW << "x" << c.srcH << " -> " << c.w << "x" << c.h << " bits " << bits
                                         << " channels " << channels;
            }
        }
    }
}

TEST(ScaledFrame, EightBitDivisionShortcutIsExactOverItsRange)
{
    // Every 8-bit blend sum lies in 0 .. 255 x 100 x 100.
    for (uint32_t x = 0; x <= 2550000; ++x)
        ASSERT_EQ(static_cast<uint32_t>((static_cast<float>(x) + 0.5f) * 0.0001f), x / 10000) << x;
}
