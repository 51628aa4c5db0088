// The reel's truth: the same seed gives the same film, every fault stays within what
// the settings allow, and the clean picture is the faulted one wherever no fault is.
#include "DefectScript.h"
#include "ReelSettings.h"
#include "VirtualReel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

// The picture size of the reels below. Speck and scratch positions are bounded by it too.
constexpr int kWidth = 160, kHeight = 120;

// Starts from the "scenes" content and applies each key and value as text. A pair that Apply
// refuses fails the test, but the settings are still returned.
ReelSettings Settings(std::vector<std::pair<std::string, std::string>> keys)
{
    ReelSettings s;
    s.content = "scenes";
    for (const auto& [key, value] : keys)
        EXPECT_TRUE(s.Apply(key, value)) << key << "=" << value;
    return s;
}

std::unique_ptr<VirtualReel> Reel(const ReelSettings& settings, int width = kWidth, int height = kHeight)
{
    std::string problem;
    auto reel = VirtualReel::Create(settings, width, height, &problem);
    EXPECT_TRUE(reel) << problem;
    return reel;
}

RgbImage Render(VirtualReel& reel, int frame, VirtualReel::Look look)
{
    RgbImage image;
    EXPECT_TRUE(reel.Render(frame, look, &image));
    return image;
}

// Mean of one channel over all pixels. c is the offset in each packed triple: 0 red, 1 green, 2
// blue.
double ChannelMean(const RgbImage& image, int c)
{
    double sum = 0;
    for (size_t i = size_t(c); i < image.pixels.size(); i += 3)
        sum += image.pixels[i];
    return sum / (double(image.width) * image.height);
}

// Two reels from the same settings must agree frame by frame even though one is asked forward and
// the other backward, including frame 260 after 131. So a frame's truth and picture cannot depend
// on which frames were asked for before it. Seed 8 must give a different frame 0.
TEST(ReelTruthTest, TheSameSeedGivesTheSameFilmInAnyOrder)
{
    const ReelSettings settings = Settings({{"seed", "7"}, {"weave", "3"}, {"flicker", "8"}, {"fade", "0.8"},
                                            {"dust", "4"}, {"scratch", "1"}});
    auto forward = Reel(settings);
    auto backward = Reel(settings);
    const std::vector<int> frames = {0, 1, 57, 130, 131, 260};
    std::map<int, FrameTruth> truths;
    std::map<int, RgbImage> pictures;
    for (int f : frames) {
        truths[f] = forward->Truth(f);
        pictures[f] = Render(*forward, f, VirtualReel::Look::Faulted);
    }
    for (auto f = frames.rbegin(); f != frames.rend(); ++f) {
        EXPECT_EQ(backward->Truth(*f), truths[*f]) << "frame " << *f;
        EXPECT_EQ(Render(*backward, *f, VirtualReel::Look::Faulted).pixels, pictures[*f].pixels) << "frame " << *f;
    }
    auto other = Reel(Settings({{"seed", "8"}, {"weave", "3"}}));
    EXPECT_NE(Render(*other, 0, VirtualReel::Look::Faulted).pixels, pictures[0].pixels);
}

// Over 600 frames, frame 0 is a cut and there are at least 5 cuts, each 40 to 140 frames after the
// last. Between cuts the camera moves at most 3 pixels per frame, measured as the length of
// (motionX, motionY).
TEST(ReelTruthTest, ScenesCutAtSeededFramesAndKeepTheirCamera)
{
    auto reel = Reel(Settings({{"seed", "3"}}));
    std::vector<int> cuts;
    for (int f = 0; f < 600; ++f) {
        const FrameTruth t = reel->Truth(f);
        if (t.cut)
            cuts.push_back(f);
        // At a cut the scene number equals the cuts before it: at the first cut cuts.size() is 1,
        // so the scene must be 0.
        if (t.cut)
            EXPECT_EQ(t.scene, int(cuts.size()) - 1);
        else
            EXPECT_LE(std::hypot(t.motionX, t.motionY), 3.0) << "frame " << f;
    }
    ASSERT_GE(cuts.size(), 5u);
    EXPECT_EQ(cuts.front(), 0);
    for (size_t i = 1; i < cuts.size(); ++i) {
        EXPECT_GE(cuts[i] - cuts[i - 1], 40);
        EXPECT_LE(cuts[i] - cuts[i - 1], 140);
    }
    // Another seed cuts elsewhere.
    auto other = Reel(Settings({{"seed", "4"}}));
    std::vector<int> otherCuts;
    for (int f = 0; f < 600; ++f)
        if (other->Truth(f).cut)
            otherCuts.push_back(f);
    EXPECT_NE(otherCuts, cuts);
}

// With seed 5 this walks to the first frame of scene 1. In its clean look the red mean must be
// more than 1.5 times the blue mean.
TEST(ReelTruthTest, TheSunsetIsRed)
{
    auto reel = Reel(Settings({{"seed", "5"}}));
    int frame = 0;
    while (reel->Truth(frame).scene != 1)
        ++frame;
    const RgbImage sunset = Render(*reel, frame, VirtualReel::Look::Clean);
    EXPECT_GT(ChannelMean(sunset, 0), 1.5 * ChannelMean(sunset, 2));
}

// One fault setting and the limits its truth must keep. weave is a largest offset in pixels;
// flicker is a percentage, so 10 allows a gain of 0.9 to 1.1; fade is an upper limit; dust is the
// expected mean number of specks per frame.
struct Bounds {
    const char* name;
    std::vector<std::pair<std::string, std::string>> keys;
    double weave, flicker, fade, dust;
    bool scratch;
};

// Names the case in Google Test's output instead of dumping the struct.
void PrintTo(const Bounds& b, std::ostream* out)
{
    *out << b.name;
}

class ReelFaultBoundsTest : public testing::TestWithParam<Bounds> {};

TEST_P(ReelFaultBoundsTest, FaultsStayWithinTheirSettings)
{
    const Bounds& b = GetParam();
    auto reel = Reel(Settings(b.keys));
    constexpr int kFrames = 400;
    int specks = 0, scratched = 0, run = 0;
    double weaveSeen = 0, gainSeen = 0, lastScratch = -1;
    std::map<int, double> sceneFade;
    std::vector<int> runs;
    for (int f = 0; f < kFrames; ++f) {
        const FrameTruth t = reel->Truth(f);
        EXPECT_LE(std::max(std::abs(t.dx), std::abs(t.dy)), b.weave) << "frame " << f;
        weaveSeen = std::max({weaveSeen, std::abs(t.dx), std::abs(t.dy)});
        // The 1e-12 lets a gain that lands exactly on the limit pass despite rounding in flicker /
        // 100.
        EXPECT_LE(std::abs(t.gain - 1), b.flicker / 100 + 1e-12) << "frame " << f;
        gainSeen = std::max(gainSeen, std::abs(t.gain - 1));
        EXPECT_GE(t.fade, 0);
        EXPECT_LE(t.fade, b.fade);
        // emplace keeps the first fade seen in each scene, so every later frame of that scene must
        // report the same value.
        auto [fade, fresh] = sceneFade.emplace(t.scene, t.fade);
        EXPECT_TRUE(fresh || fade->second == t.fade) << "the fade changes inside scene " << t.scene;
        for (const DustSpeck& s : t.dust) {
            EXPECT_GE(s.radius, 1.0);
            EXPECT_LE(s.radius, DefectScript::kLargestSpeck);
            // Speck centres may lie on the picture's edges but not beyond them.
            EXPECT_TRUE(s.x >= 0 && s.x <= kWidth && s.y >= 0 && s.y <= kHeight);
        }
        specks += int(t.dust.size());
        // A negative scratchX means no scratch on this frame.
        if (t.scratchX >= 0) {
            ++scratched;
            EXPECT_LT(t.scratchX, kWidth);
            // Inside a run the scratch may drift at most 1.5 pixels from one frame to the next.
            if (run > 0) {
                EXPECT_LE(std::abs(t.scratchX - lastScratch), 1.5) << "the scratch jumps at frame " << f;
            }
            ++run;
        } else if (run > 0) {
            runs.push_back(run);
            run = 0;
        }
        lastScratch = t.scratchX;
    }
    // Each fault is really there when asked for, and only then.
    EXPECT_EQ(weaveSeen > b.weave * 0.8, b.weave > 0);
    EXPECT_EQ(gainSeen > b.flicker / 100 * 0.8, b.flicker > 0);
    // The mean specks per frame must be within 20% of the setting: dust 6 allows 4.8 to 7.2. The
    // 1e-9 makes dust 0 require no specks at all.
    EXPECT_NEAR(specks / double(kFrames), b.dust, b.dust * 0.2 + 1e-9);
    EXPECT_EQ(scratched > 0, b.scratch);
    for (int r : runs)
        EXPECT_GE(r, 10) << "a scratch stays several frames";
    // With fade set, at least one scene is faded and at least one keeps its colour.
    if (b.fade > 0) {
        const auto faded = std::count_if(sceneFade.begin(), sceneFade.end(), [](auto& s) { return s.second > 0; });
        EXPECT_GT(faded, 0);
        EXPECT_LT(faded, long(sceneFade.size())) << "some scenes keep their colour";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ReelFaultBoundsTest,
    testing::Values(Bounds{"none", {}, 0, 0, 0, 0, false},
                    Bounds{"weave", {{"weave", "4"}}, 4, 0, 0, 0, false},
                    Bounds{"flicker", {{"flicker", "10"}}, 0, 10, 0, 0, false},
                    Bounds{"fade", {{"fade", "0.9"}}, 0, 0, 0.9, 0, false},
                    Bounds{"dust", {{"dust", "6"}}, 0, 0, 0, 6, false},
                    Bounds{"scratch", {{"scratch", "1"}}, 0, 0, 0, 0, true},
                    Bounds{"all", {{"weave", "2.5"}, {"flicker", "5"}, {"fade", "1"}, {"dust", "3"}, {"scratch", "1"}},
                           2.5, 5, 1, 3, true}),
    [](const testing::TestParamInfo<Bounds>& info) { return std::string(info.param.name); });

// How a faulted picture may differ from the clean one: only near a speck or the
// scratch, and only where the settings put one.
bool NearFault(const FrameTruth& t, int x, int y)
{
    // Distance is taken from the pixel's centre, so a speck at (3, 4) with radius 1.5 does not
    // reach pixel (5, 4): its centre (5.5, 4.5) lies about 2.55 away, beyond 2.5.
    for (const DustSpeck& s : t.dust)
        if (std::hypot(x + 0.5 - s.x, y + 0.5 - s.y) < s.radius + 1)
            return true;
    // The scratch is a vertical line; pixels whose centre lies within 1.5 of its x count as
    // touched.
    return t.scratchX >= 0 && std::abs(x + 0.5 - t.scratchX) < 1.5;
}

// With weave set, the faulted frame is moved, so it is compared with the CleanWoven look rather
// than Clean.
struct CleanCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> keys;
    VirtualReel::Look against;  // the clean look the faulted frame equals away from faults
};

void PrintTo(const CleanCase& c, std::ostream* out)
{
    *out << c.name;
}

class ReelCleanTest : public testing::TestWithParam<CleanCase> {};

// Over seven sample frames, every pixel away from a fault must equal the clean look exactly; the
// first that differs stops the test. When any frame has a fault, some pixel near one must really
// differ.
TEST_P(ReelCleanTest, TheCleanFrameIsTheFaultedOneWhereNoFaultIs)
{
    auto reel = Reel(Settings(GetParam().keys));
    int changedNearFaults = 0;
    bool faultsSeen = false;
    for (int f : {0, 10, 30, 77, 150, 151, 200}) {
        const FrameTruth t = reel->Truth(f);
        faultsSeen = faultsSeen || !t.dust.empty() || t.scratchX >= 0;
        const RgbImage faulted = Render(*reel, f, VirtualReel::Look::Faulted);
        const RgbImage clean = Render(*reel, f, GetParam().against);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const size_t i = (size_t(y) * kWidth + size_t(x)) * 3;
                // Compares the three bytes of one pixel.
                const bool same = std::equal(&faulted.pixels[i], &faulted.pixels[i + 3], &clean.pixels[i]);
                if (!NearFault(t, x, y))
                    ASSERT_TRUE(same) << "frame " << f << " pixel " << x << "," << y;
                else
                    changedNearFaults += !same;
            }
    }
    EXPECT_EQ(changedNearFaults > 0, faultsSeen);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ReelCleanTest,
    testing::Values(CleanCase{"none", {}, VirtualReel::Look::Clean},
                    CleanCase{"weave", {{"weave", "3"}}, VirtualReel::Look::CleanWoven},
                    CleanCase{"dust", {{"dust", "8"}}, VirtualReel::Look::Clean},
                    CleanCase{"scratch", {{"scratch", "1"}, {"seed", "2"}}, VirtualReel::Look::Clean},
                    CleanCase{"dustWoven", {{"dust", "8"}, {"weave", "2"}}, VirtualReel::Look::CleanWoven}),
    [](const testing::TestParamInfo<CleanCase>& info) { return std::string(info.param.name); });

// The woven picture is the clean one moved by the frame's offset, to a fraction of a pixel.
TEST(ReelTruthTest, WeaveMovesThePictureByItsOffset)
{
    auto reel = Reel(Settings({{"weave", "4"}, {"seed", "11"}}));
    for (int f : {3, 90}) {
        const FrameTruth t = reel->Truth(f);
        const RgbImage woven = Render(*reel, f, VirtualReel::Look::Faulted);
        const RgbImage clean = Render(*reel, f, VirtualReel::Look::Clean);
        // Error of the woven picture against the clean one moved by (sx, sy), inside the
        // borders; the truth's offset must fit best among shifts a quarter pixel off.
        const auto error = [&](double sx, double sy) {
            double sum = 0;
            int count = 0;
            for (int y = 8; y < kHeight - 8; ++y)
                for (int x = 8; x < kWidth - 8; ++x) {
                    const double px = x - sx, py = y - sy;
                    const int x0 = int(std::floor(px)), y0 = int(std::floor(py));
                    // Fractional weights of the bilinear sample: at x = 10 with sx = 1.3, px is
                    // 8.7, so column 8 weighs 0.3 and column 9 weighs 0.7.
                    const double ax = px - x0, ay = py - y0;
                    for (int c = 0; c < 3; ++c) {
                        const auto at = [&](int xx, int yy) { return clean.pixels[(size_t(yy) * kWidth + size_t(xx)) * 3 + size_t(c)]; };
                        const double v = (at(x0, y0) * (1 - ax) + at(x0 + 1, y0) * ax) * (1 - ay) +
                                         (at(x0, y0 + 1) * (1 - ax) + at(x0 + 1, y0 + 1) * ax) * ay;
                        sum += std::abs(v - woven.pixels[(size_t(y) * kWidth + size_t(x)) * 3 + size_t(c)]);
                        ++count;
                    }
                }
            return sum / count;
        };
        const double best = error(t.dx, t.dy);
        // The truth's offset must beat each shift a quarter pixel off it along x or y.
        for (auto [ox, oy] : std::vector<std::pair<double, double>>{{0.25, 0}, {-0.25, 0}, {0, 0.25}, {0, -0.25}})
            EXPECT_LT(best, error(t.dx + ox, t.dy + oy)) << "frame " << f;
    }
}

// Faded film turns red-magenta and loses contrast; an unfaded scene keeps its colour.
TEST(ReelTruthTest, FadeTurnsScenesRedMagentaAndFlat)
{
    // Samples every 20th frame up to 500, stopping once both a faded and an unfaded scene have
    // been checked.
    auto reel = Reel(Settings({{"fade", "1"}, {"seed", "9"}}));
    bool sawFaded = false, sawUnfaded = false;
    for (int f = 0; f < 500 && !(sawFaded && sawUnfaded); f += 20) {
        const FrameTruth t = reel->Truth(f);
        const RgbImage faulted = Render(*reel, f, VirtualReel::Look::Faulted);
        const RgbImage clean = Render(*reel, f, VirtualReel::Look::Clean);
        // Only fade is set, so a frame of an unfaded scene must render exactly as the clean look.
        if (t.fade == 0) {
            EXPECT_EQ(faulted.pixels, clean.pixels);
            sawUnfaded = true;
            continue;
        }
        sawFaded = true;
        const double redShift = ChannelMean(faulted, 0) - ChannelMean(clean, 0);
        const double greenShift = ChannelMean(faulted, 1) - ChannelMean(clean, 1);
        const double blueShift = ChannelMean(faulted, 2) - ChannelMean(clean, 2);
        // The red-magenta cast: red must rise more than green by over 2 levels, and blue must rise
        // more than green.
        EXPECT_GT(redShift, greenShift + 2) << "frame " << f;
        EXPECT_GT(blueShift, greenShift) << "frame " << f;
    }
    EXPECT_TRUE(sawFaded);
    EXPECT_TRUE(sawUnfaded);
}

TEST(ReelTruthTest, FlickerScalesTheExposure)
{
    // Flicker 20 allows gains from 0.8 to 1.2, and the green mean of the faulted frame must follow
    // the frame's gain within 0.06.
    auto reel = Reel(Settings({{"flicker", "20"}, {"seed", "4"}}));
    for (int f : {1, 2, 3, 4}) {
        const FrameTruth t = reel->Truth(f);
        const RgbImage faulted = Render(*reel, f, VirtualReel::Look::Faulted);
        const RgbImage clean = Render(*reel, f, VirtualReel::Look::Clean);
        // Clipping at white keeps the ratio from being exact.
        EXPECT_NEAR(ChannelMean(faulted, 1) / ChannelMean(clean, 1), t.gain, 0.06) << "frame " << f;
    }
}

// Apply must refuse values out of range or not numbers, a scratch other than 0 or 1, a negative
// seed, an empty content and an unknown key. It must accept a seed as large as the greatest 64-bit
// unsigned value.
TEST(ReelTruthTest, SettingsRefuseBadValues)
{
    struct Case {
        const char* key;
        const char* value;
        bool ok;
    };
    const Case cases[] = {{"weave", "4", true},    {"weave", "-1", false},   {"weave", "x", false},
                          {"flicker", "10", true}, {"flicker", "100", false}, {"fade", "0.5", true},
                          {"fade", "2", false},    {"dust", "5", true},      {"dust", "nan", false},
                          {"scratch", "1", true},  {"scratch", "2", false},  {"seed", "18446744073709551615", true},
                          {"seed", "-3", false},   {"content", "", false},   {"colour", "1", false}};
    for (const Case& c : cases) {
        ReelSettings s;
        const ReelSettings before = s;
        EXPECT_EQ(s.Apply(c.key, c.value), c.ok) << c.key << "=" << c.value;
        if (!c.ok) {
            // A refused value must leave the numeric settings as they were, checked through their
            // sum.
            EXPECT_EQ(s.weave + s.flicker + s.fade + s.dust, before.weave + before.flicker + before.fade + before.dust);
        }
    }
    std::string problem;
    // Settings with nothing applied cannot create a reel, and the refusal must come with a reason.
    EXPECT_FALSE(VirtualReel::Create(ReelSettings{}, kWidth, kHeight, &problem)) << "stripes are not a reel";
    EXPECT_FALSE(problem.empty());
}

}  // namespace
