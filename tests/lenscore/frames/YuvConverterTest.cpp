#include "YuvConverter.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

// The formula written plainly: C++ division truncates towards zero, as required.
uint8_t Clamp(int value) { return uint8_t(value < 0 ? 0 : value > 255 ? 255 : value); }

std::array<uint8_t, 3> Reference(int y, int u, int v)
{
    return {Clamp((1000 * y + 1402 * (v - 128)) / 1000),
            Clamp((1000 * y - 344 * (u - 128) - 716 * (v - 128)) / 1000),
            Clamp((1000 * y + 1772 * (u - 128)) / 1000)};
}

struct Sample {
    uint8_t y, u, v;
    std::array<uint8_t, 3> rgb;
};

TEST(YuvConverter, WorkedExamples)
{
    const Sample samples[] = {
        {0, 0x80, 0x80, {0, 0, 0}},
        {0xFF, 0x80, 0x80, {255, 255, 255}},
        {128, 0, 255, {255, 81, 0}},  // R 306 and B -98 before clamping
        {200, 126, 255, {255, 109, 196}},  // G uses 716: 714 would give 110
    };
    for (const Sample& s : samples) {
        uint8_t out[3];
        YuvConverter::Pixel(s.y, s.u, s.v, out);
        EXPECT_EQ((std::array<uint8_t, 3>{out[0], out[1], out[2]}), s.rgb) << int(s.y) << " " << int(s.u) << " " << int(s.v);
    }
}

TEST(YuvConverter, EveryInputMatchesTheFormula)
{
    for (int y = 0; y < 256; ++y)
        for (int u = 0; u < 256; ++u)
            for (int v = 0; v < 256; ++v) {
                uint8_t out[3];
                YuvConverter::Pixel(uint8_t(y), uint8_t(u), uint8_t(v), out);
                const auto expected = Reference(y, u, v);
                ASSERT_EQ((std::array<uint8_t, 3>{out[0], out[1], out[2]}), expected) << y << " " << u << " " << v;
            }
}

// Every U and V pair once, each group with its own two Y values.
std::vector<uint8_t> EveryChroma()
{
    std::vector<uint8_t> source;
    for (int u = 0; u < 256; ++u)
        for (int v = 0; v < 256; ++v) {
            const uint8_t y0 = uint8_t(u * 7 + v * 13);
            const uint8_t y1 = uint8_t(255 - y0 + (v & 3));
            source.insert(source.end(), {uint8_t(u), y0, uint8_t(v), y1});
        }
    return source;
}

// Whole rows of the vector blocks and of the pixels left over after them.
const int32_t kWidths[] = {131072, 131, 128, 115, 64, 63, 48, 37, 33, 32, 16, 15, 1};

// The formula's pixel i of a row, in the given order.
void ExpectFormula(const std::vector<uint8_t>& source, int32_t width, const uint8_t* out, bool bgr, bool mirrored)
{
    for (int32_t i = 0; i < width; ++i) {
        const uint8_t* group = &source[size_t(i / 2) * 4];
        const bool paired = (i | 1) < width;
        const auto rgb = Reference(group[1 + (i & 1) * 2], group[0], paired ? group[2] : 128);
        const uint8_t* pixel = &out[size_t(mirrored ? width - 1 - i : i) * 3];
        ASSERT_EQ((std::array<uint8_t, 3>{pixel[bgr ? 2 : 0], pixel[1], pixel[bgr ? 0 : 2]}), rgb)
            << "width " << width << " pixel " << i << " mirrored " << mirrored << " bgr " << bgr;
    }
}

// Runs the body once on every instruction set this processor has, then restores the best.
template <class Body>
void OnEveryPath(Body body)
{
    for (YuvConverter::Path path : {YuvConverter::Path::Plain, YuvConverter::Path::Ssse3, YuvConverter::Path::Avx2,
                                    YuvConverter::Path::Avx512}) {
        if (!YuvConverter::CanRun(path))
            continue;
        SCOPED_TRACE("path " + std::to_string(int(path)));
        const YuvConverter::Path before = YuvConverter::UsePath(path);
        body();
        YuvConverter::UsePath(before);
    }
}

// Every U and V, with changing Y, through whole rows of several widths (the block path
// and the pixels left over after it), in both orders and both directions.
TEST(YuvConverter, RowsMatchTheFormulaForEveryChroma)
{
    const std::vector<uint8_t> source = EveryChroma();
    OnEveryPath([&] {
        for (int32_t width : kWidths) {
            for (bool mirrored : {false, true}) {
                for (YuvConverter::Order order : {YuvConverter::Order::Rgb, YuvConverter::Order::Bgr}) {
                    std::vector<uint8_t> out(size_t(width) * 3);
                    YuvConverter::Row(source.data(), width, out.data(), order, mirrored);
                    ExpectFormula(source, width, out.data(), order == YuvConverter::Order::Bgr, mirrored);
                }
            }
        }
    });
}

TEST(YuvConverter, RowPairMatchesTheFormulaInBothOrders)
{
    const std::vector<uint8_t> source = EveryChroma();
    OnEveryPath([&] {
        for (int32_t width : kWidths) {
            std::vector<uint8_t> rgb(size_t(width) * 3 + 1, 0xAA), bgr(size_t(width) * 3 + 1, 0xAA);
            const std::vector<uint8_t> untouched(size_t(width) * 3, 0x55);
            std::vector<uint8_t> next = untouched;
            YuvConverter::RowPair(source.data(), width, rgb.data(), bgr.data(), next.data());
            ExpectFormula(source, width, rgb.data(), false, false);
            ExpectFormula(source, width, bgr.data(), true, false);
            EXPECT_EQ(rgb.back(), 0xAA) << "width " << width;  // nothing written past the row
            EXPECT_EQ(bgr.back(), 0xAA) << "width " << width;
            EXPECT_EQ(next, untouched) << "width " << width;  // the next row is only read ahead
        }
    });
}

TEST(YuvConverter, RowOrderAndMirroring)
{
    const uint8_t group[] = {0x80, 0x00, 0x80, 0xFF, 0x80, 0x10, 0x80, 0x20};
    struct Case {
        YuvConverter::Order order;
        bool mirrored;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {YuvConverter::Order::Rgb, false, {0, 0, 0, 255, 255, 255, 16, 16, 16, 32, 32, 32}},
        {YuvConverter::Order::Rgb, true, {32, 32, 32, 16, 16, 16, 255, 255, 255, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out(12, 0xAA);
        YuvConverter::Row(group, 4, out.data(), c.order, c.mirrored);
        EXPECT_EQ(out, c.expected);
    }
    // Blue-only chroma shows the order of the channels.
    const uint8_t blue[] = {0xFF, 0x80, 0x80, 0x80};
    uint8_t rgb[6], bgr[6];
    YuvConverter::Row(blue, 2, rgb, YuvConverter::Order::Rgb, false);
    YuvConverter::Row(blue, 2, bgr, YuvConverter::Order::Bgr, false);
    EXPECT_EQ(rgb[2], 255);
    EXPECT_EQ(bgr[0], 255);
    EXPECT_EQ(rgb[0], bgr[2]);
}

}  // namespace
