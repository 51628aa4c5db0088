#include "movie/FrameTrailer.h"
#include "PlanOnDisk.h"
#include "image/STImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {
void MakeRgb(STImage& image, int w, int h, const std::vector<uint8_t>& pixels)
{
    ASSERT_TRUE(image.Allocate(w, h, 8, 3));
    ASSERT_EQ(pixels.size(), image.BufferSize());
    std::memcpy(image.data, pixels.data(), pixels.size());
}

std::vector<uint8_t> Pixels(const STImage& image)
{
    return std::vector<uint8_t>(image.data, image.data + image.BufferSize());
}

void RandomRgb(STImage& image, int w, int h, std::mt19937& random)
{
    ASSERT_TRUE(image.Allocate(w, h, 8, 3));
    for (size_t i = 0; i < image.BufferSize(); ++i)
        image.data[i] = static_cast<uint8_t>(random());
}

// Copies src into dst with src's top-left corner at (x, y); parts outside dst are left out.
void DrawClipped(STImage& dst, const STImage& src, int64_t x, int64_t y)
{
    for (int j = 0; j < src.height; ++j) {
        for (int i = 0; i < src.width; ++i) {
            const int64_t p = x + i, q = y + j;
            if (p < 0 || q < 0 || p >= dst.width || q >= dst.height)
                continue;
            std::memcpy(dst.data + (q * dst.width + p) * 3, src.data + (static_cast<size_t>(j) * src.width + i) * 3, 3);
        }
    }
}

// The restoration done literally: the still rebuilt around the frame, filtered, cut out.
void ReferenceRestore(STImage& frame, int x, int y, int w, int h)
{
    STImage still, filtered, result;
    ASSERT_TRUE(still.Allocate(w, h, 8, 3));
    still.Clear();
    DrawClipped(still, frame, x, y);
    FrameTrailer::DiagonalGreenFilter(still, filtered);
    ASSERT_TRUE(result.Allocate(frame.width, frame.height, 8, 3));
    result.Clear();
    DrawClipped(result, filtered, -int64_t{x}, -int64_t{y});
    std::memcpy(frame.data, result.data, frame.BufferSize());
}
}

TEST(FrameTrailer, GreenFilterOnATinyPicture)
{
    // Green: 10 21 30 / 41 50 0; red 250 and blue 5 everywhere.
    STImage source, filtered;
    MakeRgb(source, 3, 2, {250, 10, 5, 250, 21, 5, 250, 30, 5, 250, 41, 5, 250, 50, 5, 250, 0, 5});
    const std::vector<uint8_t> before = Pixels(source);
    FrameTrailer::DiagonalGreenFilter(source, filtered);
    // e(0,0) = (10 + 50) / 2 - 10 = 20, e(1,0) = (21 + 0) / 2 - 21 = -11; the last column
    // and row reuse e(1, j) and e(i, 0).
    const std::vector<uint8_t> expected = {255, 30, 25, 239, 10, 0, 239, 19, 0,
                                           255, 61, 25, 239, 39, 0, 239, 0, 0};
    EXPECT_EQ(Pixels(filtered), expected);
    EXPECT_EQ(Pixels(source), before);
}

TEST(FrameTrailer, GreenFilterLeavesPicturesBelowTwoByTwoAlone)
{
    std::mt19937 random(7);
    for (auto [w, h] : {std::pair{1, 1}, std::pair{1, 5}, std::pair{6, 1}}) {
        STImage source, filtered;
        RandomRgb(source, w, h, random);
        FrameTrailer::DiagonalGreenFilter(source, filtered);
        EXPECT_EQ(Pixels(filtered), Pixels(source)) << w << "x" << h;
    }
}

TEST(FrameTrailer, RestoreMatchesTheStillRebuiltAroundTheFrame)
{
    const struct {
        int x, y, w, h;
    } cases[] = {
        {2, 1, 12, 9},    // inside the still
        {0, 0, 7, 5},     // exactly the still
        {5, 4, 9, 7},     // reaching past the right and bottom edges
        {-3, -2, 8, 6},   // starting left of and above the still
        {3, 2, 1, 9},     // a still too narrow to filter
        {20, 20, 10, 10}, // entirely outside
        {0, 0, 2, 2},
    };
    std::mt19937 random(11);
    for (const auto& c : cases) {
        STImage frame, expected;
        RandomRgb(frame, 7, 5, random);
        RandomRgb(expected, 7, 5, random);
        std::memcpy(expected.data, frame.data, frame.BufferSize());
        ReferenceRestore(expected, c.x, c.y, c.w, c.h);
        FrameTrailer{c.x, c.y, c.w, c.h}.RestoreFrameRegion(frame);
        EXPECT_EQ(Pixels(frame), Pixels(expected)) << c.x << "," << c.y << " in " << c.w << "x" << c.h;
    }
}

TEST(FrameTrailer, ValuesFarOutsideThePictureCostNothingAndBlankIt)
{
    std::mt19937 random(3);
    STImage frame;
    RandomRgb(frame, 9, 4, random);
    FrameTrailer{-2000000000, 2000000000, 2147483647, -5}.RestoreFrameRegion(frame);
    EXPECT_EQ(Pixels(frame), std::vector<uint8_t>(frame.BufferSize(), 0));

    // A huge still around the frame: the frame lies inside, nothing is allocated for it.
    RandomRgb(frame, 9, 4, random);
    STImage alone;
    FrameTrailer::DiagonalGreenFilter(frame, alone);
    FrameTrailer{1000, 1000, 2147483647, 2147483647}.RestoreFrameRegion(frame);
    // Away from the frame's right and bottom edges the filter sees the same neighbours.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 8; ++x)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(frame.data[(y * 9 + x) * 3 + c], alone.data[(y * 9 + x) * 3 + c]);
}

TEST(FrameTrailer, ReadsTheLastNineteenBytesOfAFrameFile)
{
    PlanOnDisk plan;
    const std::string plain = plan.AddFrame(0, 8, 8);
    const std::string tagged = plan.AddFrame(1, 8, 8);
    PlanOnDisk::AppendTrailer(tagged, -4, 70, 2176, 1944);
    const std::string tiny = plan.AddRawFrame(2, "ZUN");

    FrameTrailer trailer;
    EXPECT_FALSE(trailer.Read(wxString::FromUTF8(plain)));
    EXPECT_FALSE(trailer.Read(wxString::FromUTF8(tiny)));
    EXPECT_FALSE(trailer.Read(wxString::FromUTF8(plan.FramePath(9))));
    ASSERT_TRUE(trailer.Read(wxString::FromUTF8(tagged)));
    EXPECT_EQ(trailer.x, -4);
    EXPECT_EQ(trailer.y, 70);
    EXPECT_EQ(trailer.stillWidth, 2176);
    EXPECT_EQ(trailer.stillHeight, 1944);
}
