/*
 * Tests MovieFrameComposer: the FitRect placement and the canvas that frames are pasted onto. Load
 * reads a frame and computes its place. Paste, PasteAndEncode, PasteAndCopy, or StartCopy followed
 * by FinishCopy, then put the frame on a canvas that keeps earlier frames wherever the new one
 * does not reach. The tests compare canvas pixels, JPEG bytes and helper copies against a composer
 * that simply pastes frames one by one.
 */
#include "movie/MovieFrameComposer.h"
#include "MovieProbe.h"
#include "PlanOnDisk.h"
#include "image/STImage.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(FitRect, KeepsTheAspectAndCentres)
{
    // Worked cases: 1600 x 1200 in 1920 x 1080 scales by 0.9 to 1440 x 1080, centred at x = 240.
    // 3840 x 1080 is limited by width to 1920 x 540 at y = 270. A 5000 x 1 sliver keeps one row at
    // y = 539.
    const struct {
        wxSize output, picture;
        wxRect expected;
    } cases[] = {
        {{1920, 1080}, {1600, 1200}, {240, 0, 1440, 1080}},
        {{1920, 1080}, {1920, 1080}, {0, 0, 1920, 1080}},
        {{1280, 720}, {1182, 868}, {149, 0, 980, 720}},
        {{1920, 1080}, {3840, 1080}, {0, 270, 1920, 540}},
        {{1920, 1080}, {1, 1}, {420, 0, 1080, 1080}},
        {{1920, 1080}, {5000, 1}, {0, 539, 1920, 1}},  // a sliver keeps one row
        {{1920, 1080}, {1, 5000}, {959, 0, 1, 1080}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MovieFrameComposer::FitRect(c.output, c.picture), c.expected)
            << c.picture.x << "x" << c.picture.y << " in " << c.output.x << "x" << c.output.y;
    // A picture with zero width gives an empty rectangle.
    EXPECT_TRUE(MovieFrameComposer::FitRect({1920, 1080}, {0, 10}).IsEmpty());
}

TEST(MovieFrameComposer, CanvasKeepsEarlierFramesWhereANewOneDoesNotReach)
{
    PlanOnDisk plan;
    const std::string wide = plan.AddFrame(0, 64, 36, 250, 10, 10);
    const std::string square = plan.AddFrame(1, 32, 32, 10, 10, 200);
    // A 64 x 36 canvas encoded at quality 90.
    MovieFrameComposer composer(64, 36, 90);
    MovieFrameComposer::Frame frame;
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(composer.Load(wxString::FromUTF8(wide), frame));
    ASSERT_TRUE(composer.PasteAndEncode(frame, jpeg));
    ASSERT_TRUE(composer.Load(wxString::FromUTF8(square), frame));
    // The 32 x 32 frame is scaled to the canvas height, 36 x 36, and centred at x = (64 - 36) / 2
    // = 14.
    EXPECT_EQ(frame.place, wxRect(14, 0, 36, 36));
    ASSERT_TRUE(composer.PasteAndEncode(frame, jpeg));
    const uint8_t* left = composer.Canvas().data;             // from the first frame: red
    // Top-row pixel 32 lies inside columns 14 to 49, while pixel 0 lies outside them. The loose
    // thresholds allow for JPEG error.
    const uint8_t* middle = left + 32 * 3;                    // from the second: blue
    EXPECT_GT(left[0], 200);
    EXPECT_LT(left[2], 60);
    EXPECT_LT(middle[0], 60);
    EXPECT_GT(middle[2], 170);
}

TEST(MovieFrameComposer, MovieFrameIsTheProgramJpegWriterOutputAtTheGivenQuality)
{
    PlanOnDisk plan;
    const std::string path = plan.AddFrame(0, 40, 30);
    for (int quality : {-1, 35, 90}) {
        MovieFrameComposer composer(48, 27, quality);
        MovieFrameComposer::Frame frame;
        std::vector<uint8_t> jpeg;
        ASSERT_TRUE(composer.Load(wxString::FromUTF8(path), frame));
        ASSERT_TRUE(composer.PasteAndEncode(frame, jpeg));
        const std::string file = plan.Folder() + "/aviimage.jpg";
        // Saving the same canvas through STImage::SaveJpeg at the same quality must give exactly
        // the bytes PasteAndEncode produced.
        ASSERT_TRUE(composer.Canvas().SaveJpeg(wxString::FromUTF8(file), quality, false));
        EXPECT_EQ(jpeg, ReadFileBytes(file)) << quality;
    }
}

TEST(MovieFrameComposer, GreyFramesArePastedInColour)
{
    PlanOnDisk plan;
    STImage grey;
    ASSERT_TRUE(grey.Allocate(16, 9, 8, 1));
    // Every byte of the grey picture is set to 180.
    std::fill(grey.data, grey.data + grey.BufferSize(), 180);
    const std::string path = plan.FramePath(0);
    // The frame file is first created through the plan, then overwritten with the grey JPEG.
    plan.AddRawFrame(0, "");
    ASSERT_TRUE(grey.SaveJpeg(wxString::FromUTF8(path), 90, false));
    MovieFrameComposer composer(16, 9, 90);
    MovieFrameComposer::Frame frame;
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(composer.Load(wxString::FromUTF8(path), frame));
    ASSERT_TRUE(composer.PasteAndEncode(frame, jpeg));
    // Red and blue both near 180 show that the grey value fills every colour channel.
    EXPECT_NEAR(composer.Canvas().data[0], 180, 3);
    EXPECT_NEAR(composer.Canvas().data[2], 180, 3);
}

// The copies the combine's helpers encode are the canvas as pasting one frame after the
// other leaves it, whether a frame covers the last one, leaves parts of it showing or is
// followed by a frame in the same place.
TEST(MovieFrameComposer, CopiesForTheEncodersAreTheCanvasFrameByFrame)
{
    PlanOnDisk plan;
    // Frames 0 and 3 cover the whole canvas; the others leave parts of earlier frames showing.
    const std::vector<std::string> frames = {
        plan.AddFrame(0, 64, 36, 250, 10, 10), plan.AddFrame(1, 32, 32, 10, 10, 200),
        plan.AddFrame(2, 32, 32, 10, 200, 10), plan.AddFrame(3, 64, 36, 90, 90, 90),
        plan.AddFrame(4, 16, 36, 200, 200, 10), plan.AddFrame(5, 64, 20, 30, 160, 220)};
    MovieFrameComposer oneByOne(64, 36, 90), withCopies(64, 36, 90);
    MovieFrameComposer::Frame frame;
    STImage copy;
    for (const std::string& path : frames) {
        ASSERT_TRUE(oneByOne.Load(wxString::FromUTF8(path), frame));
        ASSERT_TRUE(oneByOne.Paste(frame));
        ASSERT_TRUE(withCopies.Load(wxString::FromUTF8(path), frame));
        ASSERT_TRUE(withCopies.PasteAndCopy(frame, copy));
        const STImage& canvas = oneByOne.Canvas();
        ASSERT_EQ(copy.BufferSize(), canvas.BufferSize());
        EXPECT_EQ(std::memcmp(copy.data, canvas.data, canvas.BufferSize()), 0) << path;
    }
    // After the last frame, the canvases of both composers must also match.
    EXPECT_EQ(std::memcmp(withCopies.Canvas().data, oneByOne.Canvas().data, oneByOne.Canvas().BufferSize()), 0);
}

// The same when each of several helpers starts its copy ahead of its turn and keeps it for
// its next frame: a copy showing the right canvas around a frame in the same place is not
// copied into again, one showing an older canvas or another place is.
TEST(MovieFrameComposer, CopiesKeptByHelpersAreTheCanvasFrameByFrame)
{
    PlanOnDisk plan;
    const std::string wide = plan.AddFrame(0, 64, 36, 250, 10, 10), square = plan.AddFrame(1, 32, 32, 10, 10, 200),
                      green = plan.AddFrame(2, 32, 32, 10, 200, 10), low = plan.AddFrame(3, 64, 20, 30, 160, 220),
                      grey = plan.AddFrame(4, 64, 36, 90, 90, 90), narrow = plan.AddFrame(5, 16, 36, 200, 200, 10);
    // The order puts repeated frames back to back (low, low and narrow, narrow), alternates frames
    // in the same place, and mixes in full-canvas frames.
    const std::vector<std::string> frames = {square, green, square, green, square, low, green, square,
                                             low,    low,   wide,   low,   green, square, narrow, narrow, grey};
    for (const size_t helpers : {1u, 2u, 3u}) {
        MovieFrameComposer oneByOne(64, 36, 90), withCopies(64, 36, 90);
        // Helper n % helpers handles frame n, so with 3 helpers each copy last showed the canvas
        // from three frames earlier.
        std::vector<STImage> copies(helpers);
        // What each helper last kept, passed back to FinishCopy to decide whether its copy needs
        // copying into again.
        std::vector<MovieFrameComposer::Surroundings> held(helpers);
        MovieFrameComposer::Frame frame;
        for (size_t n = 0; n < frames.size(); ++n) {
            const wxString path = wxString::FromUTF8(frames[n]);
            ASSERT_TRUE(oneByOne.Load(path, frame));
            ASSERT_TRUE(oneByOne.Paste(frame));
            STImage& copy = copies[n % helpers];
            ASSERT_TRUE(withCopies.Load(path, frame));
            ASSERT_TRUE(withCopies.StartCopy(frame, copy));
            ASSERT_TRUE(withCopies.FinishCopy(frame, copy, held[n % helpers]));
            const STImage& canvas = oneByOne.Canvas();
            ASSERT_EQ(copy.BufferSize(), canvas.BufferSize());
            EXPECT_EQ(std::memcmp(copy.data, canvas.data, canvas.BufferSize()), 0)
                << helpers << " helpers, frame " << n;
        }
    }
}
