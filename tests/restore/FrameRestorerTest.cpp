/*
 * Tests FrameRestorer on sequences made by MadeSequence from per-frame offsets, gains, fades,
 * tints, specks and missing marks. RestoreAll drives the whole chain for the named steps. It
 * builds a RestoreAnalysis over every frame, parses the step words into RestoreSteps, joins both
 * in a RestorePlan, and then restores each frame. Results are compared with frames rendered from
 * the same settings with the flaw taken out, using Level for mean brightness and Difference for
 * mean per-byte distance. Further tests check the edges: a missing frame, a one-frame reel, a
 * black frame and a one-frame scene.
 */
#include "restore/FrameRestorer.h"
#include "restore/RestoreAnalysis.h"
#include "restore/RestorePlan.h"

#include "MadeSequence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// The analysis must be made before the plan, and the plan before the restorer. Restore must
// succeed exactly for the frames that are not missing.
std::vector<STImage> RestoreAll(const MadeSequence& made, const std::string& steps)
{
    RestoreAnalysis analysis;
    EXPECT_TRUE(analysis.Make(made.Count(), made.Loader()));
    RestoreSteps chosen;
    EXPECT_TRUE(RestoreSteps::Parse(steps, chosen));
    const RestorePlan plan(analysis, chosen);
    const FrameRestorer restorer(plan, made.Loader());
    std::vector<STImage> out(static_cast<size_t>(made.Count()));
    for (int n = 0; n < made.Count(); ++n)
        EXPECT_EQ(restorer.Restore(n, out[static_cast<size_t>(n)]), !made.Frames()[static_cast<size_t>(n)].missing) << n;
    return out;
}

// Mean byte value of a 3-channel picture, or of one channel when channel is 0 to 2. Pixels
// (10,20,30) and (30,40,50) give 30 for channel 1 and 180/6 = 30 for all.
double Level(const STImage& p, int channel = -1)
{
    double sum = 0;
    for (size_t i = 0; i < p.BufferSize(); ++i)
        if (channel < 0 || static_cast<int>(i % 3) == channel)
            sum += p.data[i];
    return sum / (channel < 0 ? p.BufferSize() : p.BufferSize() / 3);
}

// Mean absolute difference inside the picture, a margin away from its edges.
double Difference(const STImage& a, const STImage& b, int margin = 8)
{
    double sum = 0;
    long count = 0;
    for (int y = margin; y < a.height - margin; ++y)
        for (int x = margin * 3; x < (a.width - margin) * 3; ++x, ++count)
            sum += std::abs(a.data[y * a.width * 3 + x] - b.data[y * b.width * 3 + x]);
    return sum / count;
}

// A fixed seed gives the same frames on every run. x is pan × n plus up to ±weave, y is up to
// ±weave, and gain is 1 ± flicker, drawn in that order for each frame. With pan 0.8 and weave 3,
// frame 10 sits at x 8 ± 3.
std::vector<MadeFrame> Shot(int count, int scene, unsigned seed, double weave, double flicker, double pan = 0)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(-1, 1);
    std::vector<MadeFrame> frames(static_cast<size_t>(count));
    for (int n = 0; n < count; ++n) {
        frames[n].scene = scene;
        frames[n].x = pan * n + weave * unit(random);
        frames[n].y = weave * unit(random);
        frames[n].gain = 1 + flicker * unit(random);
    }
    return frames;
}

TEST(FrameRestorerTest, StabiliseTakesOutWeaveAndKeepsThePan)
{
    const MadeSequence made(Shot(40, 0, 7, 3, 0, 0.8));
    const std::vector<STImage> out = RestoreAll(made, "stabilize");
    // Measured again on the restored frames: each step is the pan alone.
    RestoreAnalysis again;
    // Feeds the restored pictures back through a loader, copying each into an 8-bit 3-channel
    // image, so they are measured the same way the input was.
    ASSERT_TRUE(again.Make(static_cast<int>(out.size()), [&](int n, STImage& p, std::string*) {
        const STImage& s = out[static_cast<size_t>(n)];
        p.Allocate(s.width, s.height, 8, 3);
        std::copy(s.data, s.data + s.BufferSize(), p.data);
        return true;
    }));
    double before = 0, after = 0, speed = 0;
    const int count = static_cast<int>(out.size());
    for (int n = 1; n < count; ++n) {
        // The pan moves x by +0.8 per frame, and the measured step has the opposite sign, as raw
        // does.
        const double trueStep = -0.8;
        const double raw = -(made.Frames()[n].x - made.Frames()[n - 1].x);
        before += (raw - trueStep) * (raw - trueStep);
        after += std::pow(again.Frame(n).dx - trueStep, 2) + std::pow(again.Frame(n).dy, 2);
        speed += again.Frame(n).dx;
    }
    // The RMS error of the steps must fall below half of what it was, while the mean step stays
    // the pan within 10%.
    EXPECT_LT(std::sqrt(after / (count - 1)), 0.5 * std::sqrt(before / (count - 1)));
    EXPECT_NEAR(speed / (count - 1), -0.8, 0.08);
}

TEST(FrameRestorerTest, DeflickerEvensLevelsAndKeepsACutToADarkerScene)
{
    // Two flickering scenes of 20 frames, the second dimmed to 0.6: a real change of light at the
    // cut.
    std::vector<MadeFrame> frames = Shot(20, 0, 3, 0, 0.1);
    std::vector<MadeFrame> dark = Shot(20, 1, 4, 0, 0.1);
    for (MadeFrame& f : dark)
        f.gain *= 0.6;
    frames.insert(frames.end(), dark.begin(), dark.end());
    const MadeSequence made(frames);
    const std::vector<STImage> out = RestoreAll(made, "deflicker");
    STImage clean;
    double before = 0, after = 0;
    for (int n = 1; n < 40; ++n) {
        // Step 20 crosses the cut, where a drop in level belongs to the film and is not flicker.
        if (n == 20)
            continue;
        Render(Clean(frames[n], false, true, false, false), clean);
        STImage cleanBefore;
        Render(Clean(frames[n - 1], false, true, false, false), cleanBefore);
        // The level step the film should show, taken from the clean renders and scaled by 0.6
        // inside the dark scene.
        const double truth = Level(clean) * (n >= 20 ? 0.6 : 1) - Level(cleanBefore) * (n >= 20 ? 0.6 : 1);
        STImage raw, rawBefore;
        Render(frames[n], raw);
        Render(frames[n - 1], rawBefore);
        before += std::pow(Level(raw) - Level(rawBefore) - truth, 2);
        after += std::pow(Level(out[n]) - Level(out[n - 1]) - truth, 2);
    }
    // The squared errors of the level steps must shrink to under a quarter.
    EXPECT_LT(after, 0.25 * before);
    // The darker scene stays about as much darker as it was.
    double bright = 0, darker = 0;
    for (int n = 0; n < 20; ++n) {
        bright += Level(out[n]);
        darker += Level(out[n + 20]);
    }
    // Deflicker must not pull the dark scene up toward the bright one.
    EXPECT_NEAR(darker / bright, 0.6, 0.06);
}

// A pan over a picture whose brightness changes from place to place changes the frames'
// levels without any change of light: deflicker keeps that course to both ends of the scene.
TEST(FrameRestorerTest, DeflickerKeepsTheLevelsAPanBringsToTheScenesEnds)
{
    struct Case {
        const char* name;
        double flicker;
    };
    for (const Case& c : {Case{"steady light", 0}, Case{"flicker", 0.1}}) {
        // Three pixels of pan per frame over 40 frames moves the view across parts of different
        // brightness.
        const std::vector<MadeFrame> frames = Shot(40, 0, 13, 0, c.flicker, 3);
        const MadeSequence made(frames);
        const std::vector<STImage> out = RestoreAll(made, "deflicker");
        double lowest = 1e9, highest = 0;
        for (size_t n = 0; n < out.size(); ++n) {
            STImage clean;
            Render(Clean(frames[n], false, true, false, false), clean);
            const double kept = Level(out[n]) / Level(clean);
            lowest = std::min(lowest, kept);
            highest = std::max(highest, kept);
        }
        // The output-to-clean ratio may vary by under 2% over the scene, so the levels the pan
        // brings are kept at both ends.
        EXPECT_LT(highest / lowest, 1.02) << c.name;
    }
}

TEST(FrameRestorerTest, ColourLiftsAFadeButLeavesUnfadedAndRedScenes)
{
    struct Case {
        const char* name;
        double fade;
        std::array<double, 3> tint;
        double most;   // the largest mean difference from the clean film allowed, in levels
        bool better;   // closer to the clean film than the input
    };
    const std::vector<Case> cases = {
        {"faded", 0.6, {1, 1, 1}, 30, true},
        {"unfaded", 0, {1, 1, 1}, 1.5, false},
        {"a sunset, unfaded", 0, {1.25, 0.8, 0.45}, 1.5, false},
    };
    for (const Case& c : cases) {
        // Six frames, with no weave and no flicker, so only the colour differs from the clean
        // film.
        std::vector<MadeFrame> frames = Shot(6, 2, 5, 0, 0);
        for (MadeFrame& f : frames) {
            f.fade = c.fade;
            f.tint = c.tint;
        }
        const MadeSequence made(frames);
        const std::vector<STImage> out = RestoreAll(made, "color");
        STImage clean, raw;
        Render(Clean(frames[3], false, false, true, false), clean);
        Render(frames[3], raw);
        EXPECT_LT(Difference(out[3], clean), c.most) << c.name;
        // Only the faded case must beat the input, by 40%. The others need only stay within 1.5
        // levels, that is, almost untouched.
        if (c.better) {
            EXPECT_LT(Difference(out[3], clean), 0.6 * Difference(raw, clean)) << c.name;
        }
    }
}

TEST(FrameRestorerTest, DustGoesWhileHighlightsMovingThingsAndLargeSpecksStay)
{
    std::vector<MadeFrame> frames = Shot(7, 0, 9, 1.5, 0);
    // A speck on one frame only, dark and light; a highlight on every frame; a large blot.
    frames[3].specks = {{40, 40, 3, 10}, {100, 70, 5, 250}, {120, 30, 16, 0}};
    for (MadeFrame& f : frames)
        f.specks.push_back({20, 100, 2, 255, true});
    const MadeSequence made(frames);
    const std::vector<STImage> out = RestoreAll(made, "dust");
    STImage clean;
    MadeFrame cleanFrame = frames[3];
    // The clean reference keeps the blot and the highlight, since both must survive.
    cleanFrame.specks = {{120, 30, 16, 0}, {20, 100, 2, 255, true}};
    Render(cleanFrame, clean);
    // Green byte of the pixel at x, y.
    const auto at = [](const STImage& p, int x, int y) { return p.data[(y * p.width + x) * 3 + 1]; };
    // The small specks are the film again; the blot and the highlight are kept.
    EXPECT_NEAR(at(out[3], 40, 40), at(clean, 40, 40), 25);
    EXPECT_NEAR(at(out[3], 100, 70), at(clean, 100, 70), 25);
    EXPECT_EQ(at(out[3], 120, 30), 0);
    // The highlight is read where the frame's offset puts it, rounded to a whole pixel.
    EXPECT_EQ(at(out[3], static_cast<int>(std::lround(20 - frames[3].x)), static_cast<int>(std::lround(100 - frames[3].y))), 255);
    // Frames without specks are left as they were.
    STImage raw;
    Render(frames[2], raw);
    // A frame without specks must stay within 0.05 levels on average over the whole picture.
    EXPECT_LT(Difference(out[2], raw, 0), 0.05);
}

TEST(FrameRestorerTest, AMissingFrameIsLeftOutAndNeverSmearedIntoItsNeighbours)
{
    std::vector<MadeFrame> frames = Shot(9, 0, 11, 1, 0.1);
    // Frame 4 is missing, so Restore must fail for it and leave its picture empty.
    frames[4].missing = true;
    frames[0].specks = {{50, 50, 4, 0}};  // on the first frame: no neighbour before it
    const MadeSequence made(frames);
    const std::vector<STImage> out = RestoreAll(made, "all");
    EXPECT_EQ(out[4].data, nullptr);
    for (int n : {0, 3, 5, 8})
        EXPECT_EQ(out[n].width, 160) << n;
    EXPECT_LT(out[0].data[(50 * 160 + 50) * 3], 10);  // left alone
}

TEST(FrameRestorerTest, OneFrameReelsBlackFramesAndOneFrameScenesAreGivenBack)
{
    struct Case {
        const char* name;
        std::vector<MadeFrame> frames;
    };
    // A frame at gain 0 is black. In the next case, frame 2 alone carries scene 3, which makes it
    // a scene of one frame.
    std::vector<MadeFrame> black = Shot(5, 0, 2, 1, 0.05);
    black[2].gain = 0;
    std::vector<MadeFrame> single = Shot(5, 0, 2, 1, 0.05);
    single[2].scene = 3;
    const std::vector<Case> cases = {{"one frame", Shot(1, 0, 1, 1, 0.1)}, {"black frame", black}, {"one-frame scene", single}};
    for (const Case& c : cases) {
        const MadeSequence made(c.frames);
        const std::vector<STImage> out = RestoreAll(made, "all");
        for (size_t n = 0; n < out.size(); ++n) {
            STImage raw;
            Render(c.frames[n], raw);
            ASSERT_EQ(out[n].width, raw.width) << c.name;
            // Each frame must keep its size and come back within 15 levels of its input.
            EXPECT_LT(std::abs(Level(out[n]) - Level(raw)), 15) << c.name << " " << n;
        }
    }
}

}  // namespace
