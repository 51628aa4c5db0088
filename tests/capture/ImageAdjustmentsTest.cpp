#include <gtest/gtest.h>

#include <wx/filefn.h>
#include <wx/image.h>

#include "settings/AppPaths.h"
#include "capture/CIP_ImageProcess.h"
#include "capture/ImageAdjustments.h"
#include "capture/ImageOps.h"
#include "capture/RegionLevels.h"
#include "capture/ShadingLookup.h"
#include "settings/Settings.h"
#include "TempDir.h"

namespace {

std::vector<uint8_t> Uniform(int w, int h, uint8_t level)
{
    return std::vector<uint8_t>(static_cast<size_t>(w) * h * 3, level);
}

ShadingParams TableOf(int w, int h, int gain, bool full = false)
{
    ShadingParams p;
    p.tableWidth = w;
    p.tableHeight = h;
    p.levels = std::make_shared<const std::vector<uint8_t>>(static_cast<size_t>(w) * h * 3, 7);
    p.gains[7] = gain;
    p.fullCorrection = full;
    return p;
}

// The shading correction and white balance written out sample by sample.
std::vector<uint8_t> ShadedByTheRule(std::vector<uint8_t> pixels, const ShadingParams& params,
                                     const ImageOps::ColourMatrix& gains)
{
    for (size_t p = 0; p < pixels.size(); p += 3) {
        const int level = (pixels[p] + pixels[p + 1] + pixels[p + 2]) / 3;
        float s = 1.0f;
        if (level >= 235)
            s = params.fullCorrection ? 1.0f : std::clamp(1.0f - level / 255.0f, 0.2f, 1.0f);
        else if (level > 0 && level <= 100)
            s = level / 100.0f;
        for (int c = 0; c < 3; ++c) {
            const float e = 1000.0f - s * static_cast<float>(1000 - params.Gain(p + c));
            const int shaded = std::clamp(static_cast<int>(e * pixels[p + c] / 1000.0f), 0, 255);
            pixels[p + c] = static_cast<uint8_t>(std::min(255.0f, shaded * gains[static_cast<size_t>(c * 6)]));
        }
    }
    return pixels;
}

}  // namespace

TEST(ShadingTest, StrengthFollowsTheLevelOfThePixel)
{
    struct Case {
        int level;
        int gain;
        bool full;
        int expected;
    };
    const Case cases[] = {
        {255, 800, false, 244},  // near white: a fifth of the correction
        {255, 800, true, 204},   // film out: all of it
        {240, 800, false, 230},
        {50, 1200, false, 55},   // strength 0.5: effective gain 1100
        {10, 2000, false, 11},   // strength 0.1
        {100, 500, false, 50},   // the dark limit still gets all of it
        {150, 900, false, 135},  // mid-tones: all of it
        {0, 1500, false, 0},
        {200, 1500, false, 255}, // limited to 255
    };
    for (const Case& c : cases) {
        auto pixels = Uniform(2, 1, static_cast<uint8_t>(c.level));
        CIP_RawImg picture(pixels.data(), 2, 1);
        ASSERT_EQ(ImageOps::ApplyShading(picture, TableOf(2, 1, c.gain, c.full)), ImageOps::kOk);
        EXPECT_EQ(pixels[0], c.expected) << c.level << " x " << c.gain;
        EXPECT_EQ(pixels[5], c.expected) << c.level << " x " << c.gain;
    }
}

TEST(ShadingTest, TableBringsThePictureToTheMeanOfItsWindow)
{
    const int w = 10, h = 10;
    auto reference = Uniform(w, h, 100);
    reference[0] = 50;                      // a dark corner outside the window
    reference[(5 * w + 9) * 3 + 2] = 200;  // a bright blue pixel outside it
    CIP_RawImg picture(reference.data(), w, h);
    ShadingParams params;
    params.windowX = 4;
    params.windowY = 4;
    params.windowWidth = 2;
    params.windowHeight = 2;
    params.useWindow = 1;
    ASSERT_EQ(ImageOps::BuildShadingTable(picture, params), ImageOps::kOk);
    ASSERT_EQ(params.tableWidth, w);
    EXPECT_EQ(params.Gain(1), 1000);
    EXPECT_EQ(params.Gain(0), 1980);  // 101 / 51
    EXPECT_EQ(params.Gain((5 * w + 9) * 3 + 2), 502);  // 101 / 201

    CIP_RawImg empty;
    EXPECT_EQ(ImageOps::BuildShadingTable(empty, params), ImageOps::kBuildPictureIncomplete);
    params.windowWidth = 0;
    EXPECT_EQ(ImageOps::BuildShadingTable(picture, params), ImageOps::kBuildParamsIncomplete);
    EXPECT_EQ(ImageOps::ApplyShading(picture, TableOf(3, 3, 1000)), ImageOps::kApplyParamsIncomplete);
}

TEST(ColourMatrixTest, GainsAreLimitedAndApplied)
{
    const ImageOps::ColourMatrix m = ImageOps::MakeGainMatrix(6.0f, -1.0f, 1.5f);
    EXPECT_EQ(m[0], 5.0f);
    EXPECT_EQ(m[6], 0.0f);
    EXPECT_EQ(m[12], 1.5f);
    EXPECT_EQ(m[18], 1.0f);
    EXPECT_EQ(m[24], 1.0f);
    EXPECT_EQ(m[1], 0.0f);

    std::vector<uint8_t> pixels = {40, 100, 100, 60, 200, 171};
    CIP_RawImg picture(pixels.data(), 2, 1);
    ASSERT_EQ(ImageOps::ApplyColourMatrix(picture, picture, m), ImageOps::kOk);
    EXPECT_EQ(pixels, (std::vector<uint8_t>{200, 0, 150, 255, 0, 255}));

    // warm white, single precision: 200 x 0.76090908 = 152.18
    pixels = {200, 200, 200};
    CIP_RawImg one(pixels.data(), 1, 1);
    ImageOps::ApplyColourMatrix(one, one, ImageOps::MakeGainMatrix(1.07811737f, 1.0f, 0.76090908f));
    EXPECT_EQ(pixels, (std::vector<uint8_t>{215, 200, 152}));

    // a general matrix: swap red and blue, add a tenth of full level to green
    ImageOps::ColourMatrix swap{};
    swap[2] = 1.0f;
    swap[6] = 1.0f;
    swap[10] = 1.0f;
    swap[21] = 0.1f;
    pixels = {10, 20, 30};
    ImageOps::ApplyColourMatrix(one, one, swap);
    EXPECT_EQ(pixels, (std::vector<uint8_t>{30, 45, 10}));

    std::vector<uint8_t> other(12, 0);
    CIP_RawImg wider(other.data(), 4, 1);
    EXPECT_EQ(ImageOps::ApplyColourMatrix(one, wider, m), ImageOps::kLayoutMismatch);
}

TEST(AutoContrastTest, StretchesTheRegionWithOneTableForAllChannels)
{
    const int w = 4, h = 2;
    std::vector<uint8_t> pixels = Uniform(w, h, 125);
    pixels[0] = 10;                // red at the lowest level
    pixels[1 * 3 + 2] = 240;       // blue at the highest
    pixels[(1 * w + 3) * 3] = 77;  // outside the region (last column, second row)
    CIP_ImageProcess process;
    ASSERT_TRUE(process.AutoContrast(pixels.data(), w, h, 0, 0, 3, 2, true));
    EXPECT_EQ(process.LowPoint(), 11);
    EXPECT_EQ(process.HighPoint(), 239);
    EXPECT_EQ(process.Table(0)[10], 0);
    EXPECT_EQ(process.Table(1)[11], 0);
    EXPECT_EQ(process.Table(2)[125], 127);  // 255 x 114 / 228
    EXPECT_EQ(process.Table(0)[239], 255);
    EXPECT_EQ(pixels[0], 0);
    EXPECT_EQ(pixels[1], 127);
    EXPECT_EQ(pixels[1 * 3 + 2], 255);
    EXPECT_EQ(pixels[(1 * w + 3) * 3], 77);

    // a flat region keeps the tables; without recompute they are applied as they are
    std::vector<uint8_t> flat = Uniform(w, h, 60);
    ASSERT_TRUE(process.AutoContrast(flat.data(), w, h, 0, 0, w, h, true));
    EXPECT_EQ(process.LowPoint(), 11);
    EXPECT_EQ(flat[0], static_cast<uint8_t>(255.0f * 49 / 228));

    std::vector<uint8_t> again = Uniform(w, h, 239);
    ASSERT_TRUE(AutoContrast(again.data(), w, h, wxRect(0, 0, 1, 1), false));  // the shared processor: tables 0
    EXPECT_EQ(again[0], 0);
    EXPECT_EQ(again[3], 239);
}

// Rows long enough for the vector blocks and their remainders: the measured levels are
// those of the region, and the stretch from them is the one the histograms give, sample by
// sample through the table, nothing outside the region touched.
TEST(AutoContrastTest, MeasuredLevelsGiveTheStretchOfTheHistograms)
{
    const int w = 150, h = 7;
    const wxRect region(3, 1, 137, 5);
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 3);
    uint32_t seed = 99;
    for (uint8_t& v : pixels)
        v = static_cast<uint8_t>(40 + ((seed = seed * 1103515245u + 12345u) >> 16) % 150);
    pixels[(2 * w + 50) * 3 + 1] = 20;   // green lowest, inside
    pixels[(4 * w + 139) * 3 + 2] = 230; // blue highest, in the last column of the region
    pixels[(0 * w + 60) * 3] = 2;        // outside: the row above
    pixels[(3 * w + 140) * 3] = 250;     // outside: the column after

    const RegionLevels levels = RegionLevels::Measure(pixels.data(), w, region.x, region.y, region.GetRight() + 1,
                                                      region.GetBottom() + 1);
    RegionLevels expected;
    for (int y = region.y; y <= region.GetBottom(); ++y)
        for (int x = region.x; x <= region.GetRight(); ++x)
            for (int c = 0; c < 3; ++c) {
                const int v = pixels[(static_cast<size_t>(y) * w + x) * 3 + c];
                expected.lowest[c] = std::min(expected.lowest[c], v);
                expected.highest[c] = std::max(expected.highest[c], v);
                expected.sums[c] += static_cast<uint64_t>(v);
            }
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(levels.lowest[c], expected.lowest[c]) << c;
        EXPECT_EQ(levels.highest[c], expected.highest[c]) << c;
        EXPECT_EQ(levels.sums[c], expected.sums[c]) << c;
    }
    EXPECT_EQ(levels.lowest[1], 20);
    EXPECT_EQ(levels.highest[2], 230);
    EXPECT_EQ(RegionLevels::Measure(pixels.data(), w, 5, 2, 5, 6).highest[0], -1);  // no pixels

    CIP_ImageProcess fromHistograms, fromLevels;
    std::vector<uint8_t> a = pixels, b = pixels;
    ASSERT_TRUE(fromHistograms.AutoContrast(a.data(), w, h, region.x, region.y, region.GetRight() + 1,
                                            region.GetBottom() + 1, true));
    ASSERT_TRUE(fromLevels.AutoContrast(b.data(), w, h, region.x, region.y, region.GetRight() + 1,
                                        region.GetBottom() + 1, levels, true));
    EXPECT_EQ(fromLevels.LowPoint(), 21);
    EXPECT_EQ(fromLevels.HighPoint(), 229);
    EXPECT_EQ(fromLevels.Table(0), fromHistograms.Table(0));
    std::vector<uint8_t> stretched = pixels;
    for (int y = region.y; y <= region.GetBottom(); ++y)
        for (int x = region.x; x <= region.GetRight(); ++x)
            for (int c = 0; c < 3; ++c) {
                uint8_t& v = stretched[(static_cast<size_t>(y) * w + x) * 3 + c];
                v = static_cast<uint8_t>(fromHistograms.Table(c)[v]);
            }
    EXPECT_EQ(a, stretched);
    EXPECT_EQ(b, stretched);
}

namespace {

class AdjustmentsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Global::g_settings = Settings();
        Global::g_paths.uniformPath = dir.File("uniform");
        adjustments.SetSerialNumber("ABC123456789");
    }
    void TearDown() override
    {
        Global::g_settings = Settings();
        Global::g_paths = AppPaths();
    }
    // The calibration picture as the scanner sees it: top rows `top`, bottom rows `bottom`.
    void WriteCalibration(int w, int h, uint8_t top, uint8_t bottom)
    {
        wxImage picture(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t v = y < h / 2 ? top : bottom;
                picture.SetRGB(x, y, v, v, v);
            }
        if (!wxImage::FindHandler(wxBITMAP_TYPE_TIFF))
            wxImage::AddHandler(new wxTIFFHandler);
        ASSERT_TRUE(picture.SaveFile(adjustments.CalibrationPicturePath(), wxBITMAP_TYPE_TIFF));
    }
    wxImage Grey(int w, int h, uint8_t level)
    {
        wxImage image(w, h);
        memset(image.GetData(), level, static_cast<size_t>(w) * h * 3);
        return image;
    }

    TempDir dir;
    ImageAdjustments adjustments;
};

}  // namespace

TEST_F(AdjustmentsTest, WithoutACalibrationPictureNothingChanges)
{
    wxImage image = Grey(60, 80, 120);
    EXPECT_FALSE(adjustments.Apply(image, ImageAdjustments::kBoth, 0));
    EXPECT_EQ(image.GetRed(10, 10), 120);
    EXPECT_EQ(image.GetBlue(10, 10), 120);  // no white balance either
    EXPECT_EQ(adjustments.CacheSize(), 0u);
}

TEST_F(AdjustmentsTest, CalibrationPictureIsTurnedToMatchAndCachedPerSize)
{
    Global::g_settings.debugWb = 0;
    WriteCalibration(80, 60, 50, 100);  // turned a quarter clockwise: the dark top becomes the right side
    wxImage image = Grey(60, 80, 120);
    ASSERT_TRUE(adjustments.Apply(image, ImageAdjustments::kBoth, 0));
    const int mean = 75;  // the centre window covers both halves equally
    EXPECT_EQ(image.GetRed(5, 40), static_cast<int>(120 * static_cast<int>(float(mean + 1) / 101 * 1000) / 1000.0f));
    EXPECT_EQ(image.GetRed(55, 40), static_cast<int>(120 * static_cast<int>(float(mean + 1) / 51 * 1000) / 1000.0f));
    EXPECT_LT(image.GetRed(5, 40), 120);
    EXPECT_GT(image.GetRed(55, 40), 120);

    WriteCalibration(80, 60, 100, 100);  // a new picture is not used for a cached size
    wxImage second = Grey(60, 80, 120);
    ASSERT_TRUE(adjustments.Apply(second, ImageAdjustments::kBoth, 0));
    EXPECT_EQ(second.GetRed(5, 40), image.GetRed(5, 40));
    EXPECT_EQ(adjustments.CacheSize(), 1u);
    wxImage otherSize = Grey(30, 40, 120);
    ASSERT_TRUE(adjustments.Apply(otherSize, ImageAdjustments::kBoth, 0));
    EXPECT_EQ(otherSize.GetRed(3, 20), 120);
    EXPECT_EQ(adjustments.CacheSize(), 2u);
}

TEST_F(AdjustmentsTest, PictureSavedUnderTheFallbackNameIsUsedWithoutOneOfTheSerialNumber)
{
    Global::g_settings.debugWb = 0;
    WriteCalibration(80, 60, 50, 100);
    const wxString fallback = Global::g_paths.uniformPath + "_" + ImageAdjustments::kFallbackName + ".tif";
    ASSERT_TRUE(wxRenameFile(adjustments.CalibrationPicturePath(), fallback));
    wxImage image = Grey(60, 80, 120);
    ASSERT_TRUE(adjustments.Apply(image, ImageAdjustments::kBoth, 0));
    EXPECT_LT(image.GetRed(5, 40), 120);
    EXPECT_GT(image.GetRed(55, 40), 120);

    // The serial number's own picture, once there, wins over the fallback.
    adjustments.ClearCache();
    WriteCalibration(80, 60, 100, 100);
    wxImage flat = Grey(60, 80, 120);
    ASSERT_TRUE(adjustments.Apply(flat, ImageAdjustments::kBoth, 0));
    EXPECT_EQ(flat.GetRed(5, 40), flat.GetRed(55, 40));
}

TEST_F(AdjustmentsTest, WhiteBalanceUsesTheSettingsUntilAToneIsChosen)
{
    WriteCalibration(80, 60, 100, 100);
    Global::g_settings.debugLsc = 0;
    wxImage image = Grey(60, 80, 200);
    ASSERT_TRUE(adjustments.Apply(image, ImageAdjustments::kBoth, 0));
    EXPECT_EQ(image.GetRed(1, 1), 215);   // 200 x 1.0781174
    EXPECT_EQ(image.GetGreen(1, 1), 200);
    EXPECT_EQ(image.GetBlue(1, 1), 152);  // 200 x 0.7609091
    adjustments.SetGains(1.0f, 1.0f, 1.0f);
    wxImage cold = Grey(60, 80, 200);
    ASSERT_TRUE(adjustments.Apply(cold, ImageAdjustments::kBoth, 0));
    EXPECT_EQ(cold.GetBlue(1, 1), 200);
}

TEST_F(AdjustmentsTest, FilmOutGivesBrightPixelsTheWholeCorrection)
{
    Global::g_settings.debugWb = 0;
    WriteCalibration(80, 60, 200, 100);  // the bright top becomes the right side: gain below 1 there
    const auto whiteAtRight = [&](int sensorStatus) {
        wxImage image = Grey(60, 80, 255);
        adjustments.Apply(image, ImageAdjustments::kBoth, sensorStatus);
        return image.GetRed(55, 40);
    };
    const int gain = static_cast<int>(float(150 + 1) / 201 * 1000);  // 751
    const int filmIn = whiteAtRight(0);
    EXPECT_EQ(filmIn, static_cast<int>((1000.0f - 0.2f * (1000 - gain)) * 255 / 1000.0f));
    EXPECT_EQ(whiteAtRight(1), gain * 255 / 1000);  // out, autostop 0: at once
    EXPECT_EQ(whiteAtRight(0), filmIn);              // the cached entry brings the flag back
}

TEST(ShadingTest, OnePassEqualsShadingThenGainsSampleBySample)
{
    const int w = 37, h = 5;  // odd sizes: vector code and its remainder
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 3);
    std::vector<uint8_t> levels(pixels.size());
    uint32_t seed = 12345;
    const auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<uint8_t>(next());
        levels[i] = static_cast<uint8_t>(next());
    }
    ShadingParams params;
    params.tableWidth = w;
    params.tableHeight = h;
    params.levels = std::make_shared<const std::vector<uint8_t>>(levels);
    for (int v = 0; v < 256; ++v)
        params.gains[static_cast<size_t>(v)] = static_cast<int>(static_cast<float>(129.0 / (v + 1)) * 1000);
    const ImageOps::ColourMatrix gains = ImageOps::MakeGainMatrix(1.0781174f, 1.0f, 0.7609091f);

    const std::vector<uint8_t> expected = ShadedByTheRule(pixels, params, gains);
    std::vector<uint8_t> twoPasses = pixels;
    CIP_RawImg a(twoPasses.data(), w, h);
    ImageOps::ApplyShading(a, params);
    ImageOps::ApplyColourMatrix(a, a, gains);
    std::vector<uint8_t> onePass = pixels;
    CIP_RawImg b(onePass.data(), w, h);
    ASSERT_EQ(ImageOps::ApplyShadingAndGains(b, params, gains), ImageOps::kOk);
    EXPECT_EQ(twoPasses, expected);
    EXPECT_EQ(onePass, expected);
}

namespace {
void ExpectEveryLevelAndValueFollowTheRule(bool midTones)
{
    const int w = 259, h = 3 * 256;
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 3);
    std::vector<uint8_t> levels(pixels.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &pixels[(static_cast<size_t>(y) * w + x) * 3];
            const int own = y / 256;  // the channel that runs through every value
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<uint8_t>(c == own ? x & 255 : midTones ? 200 : (x * (7 + 4 * c) + y * 13) & 255);
            std::fill_n(&levels[(static_cast<size_t>(y) * w + x) * 3], 3, static_cast<uint8_t>(y));
        }
    ShadingParams params;
    params.tableWidth = w;
    params.tableHeight = h;
    params.levels = std::make_shared<const std::vector<uint8_t>>(levels);
    for (int v = 0; v < 256; ++v)  // large gains too: products beyond float's exact integers
        params.gains[static_cast<size_t>(v)] = static_cast<int>(static_cast<float>(129.0 / (v + 1)) * 1000);
    const ImageOps::ColourMatrix gains = ImageOps::MakeGainMatrix(1.0781174f, 1.0f, 0.7609091f);
    for (const auto path : {ShadingLookup::Path::Plain, ShadingLookup::Path::Avx2, ShadingLookup::Path::Avx512}) {
        if (!ShadingLookup::CanRun(path))
            continue;
        const ShadingLookup::Path before = ShadingLookup::UsePath(path);
        for (const bool full : {false, true}) {
            params.fullCorrection = full;
            std::vector<uint8_t> shaded = pixels;
            CIP_RawImg picture(shaded.data(), w, h);
            ASSERT_EQ(ImageOps::ApplyShadingAndGains(picture, params, gains), ImageOps::kOk);
            EXPECT_EQ(shaded, ShadedByTheRule(pixels, params, gains))
                << "path " << static_cast<int>(path) << ", film out " << full;
        }
        ShadingLookup::UsePath(before);
    }
}
}  // namespace

// Every reference level with every value on every channel, beside partners that put the
// pixel's mean in the dark, mid and bright ranges, or keep whole rows in the mid-tones
// (read from the balanced table), with the film in and out, on every path the processor
// can run. The width leaves pixels past the last vector block.
TEST(ShadingTest, EveryLevelAndValueFollowTheRule)
{
    for (const bool midTones : {false, true}) {
        SCOPED_TRACE(midTones ? "mid-tone partners" : "scattered partners");
        ExpectEveryLevelAndValueFollowTheRule(midTones);
    }
}

// Samples whose result changes by one when 1000 - s (1000 - k) is worked out with a single
// rounding (a fused multiply-add) instead of rounding the product first: every path
// rounds each step on its own. Gains from calibrations of the given mean level; the
// partners set the pixel's mean; rows long enough for the widest vector blocks.
TEST(ShadingTest, EachStepIsRoundedOnItsOwn)
{
    struct Case {
        int calibrationMean, level, value, partner;
    };
    const Case cases[] = {{175, 56, 97, 13}, {190, 32, 33, 87}, {243, 10, 41, 8}};
    const int w = 35, h = 1;
    const ImageOps::ColourMatrix unity = ImageOps::MakeGainMatrix(1.0f, 1.0f, 1.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.calibrationMean);
        std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 3, static_cast<uint8_t>(c.partner));
        for (size_t p = 0; p < pixels.size(); p += 3)
            pixels[p] = static_cast<uint8_t>(c.value);
        ShadingParams params;
        params.tableWidth = w;
        params.tableHeight = h;
        params.levels = std::make_shared<const std::vector<uint8_t>>(pixels.size(), static_cast<uint8_t>(c.level));
        for (int v = 0; v < 256; ++v)  // as a calibration picture of that mean level gives them
            params.gains[static_cast<size_t>(v)] =
                static_cast<int>(static_cast<float>(static_cast<double>(c.calibrationMean + 1) / (v + 1)) * 1000);
        const std::vector<uint8_t> expected = ShadedByTheRule(pixels, params, unity);
        for (const auto path : {ShadingLookup::Path::Plain, ShadingLookup::Path::Avx2, ShadingLookup::Path::Avx512}) {
            if (!ShadingLookup::CanRun(path))
                continue;
            const ShadingLookup::Path before = ShadingLookup::UsePath(path);
            std::vector<uint8_t> shaded = pixels;
            CIP_RawImg picture(shaded.data(), w, h);
            ASSERT_EQ(ImageOps::ApplyShadingAndGains(picture, params, unity), ImageOps::kOk);
            EXPECT_EQ(shaded, expected) << "path " << static_cast<int>(path);
            ShadingLookup::UsePath(before);
        }
    }
}
