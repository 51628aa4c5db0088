#include "capture/ImageOps.h"
#include "capture/PendingAdjustment.h"

#include <gtest/gtest.h>

#include <wx/image.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kW = 203;  // not a whole number of tiles either way
constexpr int kH = 77;

uint32_t Next(uint32_t& seed) { return (seed = seed * 1103515245u + 12345u) >> 16; }

wxImage Noise(uint32_t seed)
{
    wxImage image(kW, kH, false);
    uint8_t* p = image.GetData();
    for (size_t i = 0; i < size_t(kW) * kH * 3; ++i)
        p[i] = uint8_t(Next(seed));
    return image;
}

PendingAdjustment::Corrections Recipe(bool shade, bool balance, bool gainsOnly)
{
    PendingAdjustment::Corrections c;
    c.shade = shade;
    c.balance = balance;
    c.shading.tableWidth = kW;
    c.shading.tableHeight = kH;
    std::vector<uint8_t> levels(size_t(kW) * kH * 3);
    uint32_t seed = 99;
    for (uint8_t& level : levels)
        level = uint8_t(Next(seed));
    c.shading.levels = std::make_shared<const std::vector<uint8_t>>(std::move(levels));
    for (int v = 0; v < 256; ++v)
        c.shading.gains[size_t(v)] = int(float(129.0 / (v + 1)) * 1000);
    c.gains = ImageOps::MakeGainMatrix(1.0781174f, 1.0f, 0.7609091f);
    if (!gainsOnly)
        c.gains[1] = 0.25f;  // red feeds green: not a per-channel gain
    return c;
}

// The whole picture corrected at once, as the adjustments did before they could wait.
wxImage AllAtOnce(const wxImage& source, const PendingAdjustment::Corrections& c)
{
    wxImage copy = source.Copy();
    CIP_RawImg picture(copy.GetData(), kW, kH);
    ShadingParams whole = c.shading;
    if (c.shade && c.balance)
        ImageOps::ApplyShadingAndGains(picture, whole, c.gains);
    else if (c.shade)
        ImageOps::ApplyShading(picture, whole);
    else if (c.balance)
        ImageOps::ApplyColourMatrix(picture, picture, c.gains);
    return copy;
}

bool SameIn(const wxImage& a, const wxImage& b, const wxRect& area)
{
    const wxRect r = area.Intersect(wxRect(0, 0, kW, kH));
    for (int y = r.y; y < r.y + r.height; ++y)
        if (std::memcmp(a.GetData() + (size_t(y) * kW + r.x) * 3, b.GetData() + (size_t(y) * kW + r.x) * 3,
                        size_t(r.width) * 3) != 0)
            return false;
    return true;
}

constexpr uint8_t kUnset = 0x5A;  // a picture's bytes before its pixels are turned in

wxImage Filled(uint8_t value)
{
    wxImage image(kW, kH, false);
    std::memset(image.GetData(), value, size_t(kW) * kH * 3);
    return image;
}

// The frame (bottom-up BGR, on its side) whose quarter turn is picture.
std::vector<uint8_t> FrameOf(const wxImage& picture)
{
    std::vector<uint8_t> frame(size_t(kW) * kH * 3);
    for (int x = 0; x < kW; ++x)      // frame row = picture column
        for (int y = 0; y < kH; ++y) {  // frame column = picture row
            const uint8_t* in = picture.GetData() + (size_t(y) * kW + x) * 3;
            uint8_t* out = &frame[(size_t(x) * kH + y) * 3];
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
    return frame;
}

// What work owes: the recipe, and with pixelsOwed its pixels as well (turned from a frame
// that is overwritten at once, as the library reuses its buffer).
std::unique_ptr<PendingAdjustment> Owing(const wxImage& source, wxImage& work, bool pixelsOwed,
                                         const PendingAdjustment::Corrections& recipe)
{
    if (!pixelsOwed) {
        work = source.Copy();
        return std::make_unique<PendingAdjustment>(work, recipe);
    }
    work = Filled(kUnset);
    std::vector<uint8_t> frame = FrameOf(source);
    auto pending = std::make_unique<PendingAdjustment>(work, frame.data(), kH, kW);
    std::fill(frame.begin(), frame.end(), uint8_t(0));
    pending->Owe(recipe);
    return pending;
}

struct Mode {
    const char* name;
    bool shade, balance, gainsOnly;
};
const Mode kModes[] = {
    {"shading and gains", true, true, true},
    {"shading and a full matrix", true, true, false},
    {"shading only", true, false, true},
    {"gains only", false, true, true},
    {"full matrix only", false, true, false},
    {"nothing", false, false, true},
};

// Overlapping, inside one tile, across tile edges, partly and wholly outside, empty.
const wxRect kAreas[] = {{10, 5, 50, 40}, {30, 20, 100, 30}, {64, 32, 1, 1}, {63, 31, 2, 2},
                         {190, 70, 40, 40}, {-20, -10, 30, 20}, {300, 300, 5, 5}, {5, 5, 0, 9}};

}  // namespace

// Each area read after Cover() holds what the whole correction gives there, and covering
// everything afterwards gives the whole correction: no pixel is corrected twice. The same
// when the pixels themselves are owed and turned from the frame first.
TEST(PendingAdjustment, AreasComeOutAsTheWholeCorrection)
{
    for (const bool pixelsOwed : {false, true})
        for (const Mode& mode : kModes) {
            SCOPED_TRACE(std::string(mode.name) + (pixelsOwed ? ", pixels owed" : ""));
            const auto recipe = Recipe(mode.shade, mode.balance, mode.gainsOnly);
            const wxImage source = Noise(7);
            const wxImage expected = AllAtOnce(source, recipe);
            wxImage work;
            const auto pending = Owing(source, work, pixelsOwed, recipe);
            for (const wxRect& area : kAreas) {
                pending->Cover(area);
                EXPECT_TRUE(SameIn(work, expected, area)) << area.x << "," << area.y;
            }
            EXPECT_LT(pending->CoveredShare(), 1.0);
            // A tile nobody asked for is left as it was.
            EXPECT_TRUE(SameIn(work, pixelsOwed ? Filled(kUnset) : source, wxRect(0, 70, 64, 7)));
            pending->CoverAll();
            EXPECT_EQ(pending->CoveredShare(), 1.0);
            EXPECT_EQ(std::memcmp(work.GetData(), expected.GetData(), size_t(kW) * kH * 3), 0);
        }
}

// Two readers covering overlapping areas at the same time, with the pixels there or owed.
TEST(PendingAdjustment, ReadersOnSeveralThreads)
{
    const auto recipe = Recipe(true, true, true);
    const wxImage source = Noise(11);
    const wxImage expected = AllAtOnce(source, recipe);
    for (int round = 0; round < 20; ++round) {
        wxImage work;
        const auto pending = Owing(source, work, round % 2 == 1, recipe);
        bool sameA = false, sameB = false;
        std::thread a([&] {
            pending->Cover(wxRect(0, 0, 120, 60));
            sameA = SameIn(work, expected, wxRect(0, 0, 120, 60));
        });
        std::thread b([&] {
            pending->Cover(wxRect(80, 20, 123, 57));
            sameB = SameIn(work, expected, wxRect(80, 20, 123, 57));
        });
        a.join();
        b.join();
        EXPECT_TRUE(sameA);
        EXPECT_TRUE(sameB);
        pending->CoverAll();
        ASSERT_EQ(std::memcmp(work.GetData(), expected.GetData(), size_t(kW) * kH * 3), 0);
    }
}
