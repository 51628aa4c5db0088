#include "capture/ImageOps.h"
#include "capture/PendingAdjustment.h"

#include <gtest/gtest.h>

#include <wx/image.h>

#include <cstring>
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
// everything afterwards gives the whole correction: no pixel is corrected twice.
TEST(PendingAdjustment, AreasComeOutAsTheWholeCorrection)
{
    for (const Mode& mode : kModes) {
        SCOPED_TRACE(mode.name);
        const auto recipe = Recipe(mode.shade, mode.balance, mode.gainsOnly);
        const wxImage source = Noise(7);
        const wxImage expected = AllAtOnce(source, recipe);
        wxImage work = source.Copy();
        PendingAdjustment pending(work, recipe);
        for (const wxRect& area : kAreas) {
            pending.Cover(area);
            EXPECT_TRUE(SameIn(work, expected, area)) << area.x << "," << area.y;
        }
        EXPECT_LT(pending.CoveredShare(), 1.0);
        EXPECT_TRUE(SameIn(work, source, wxRect(0, 70, 64, 7)));  // a tile nobody asked for
        pending.CoverAll();
        EXPECT_EQ(pending.CoveredShare(), 1.0);
        EXPECT_EQ(std::memcmp(work.GetData(), expected.GetData(), size_t(kW) * kH * 3), 0);
    }
}

// Two readers covering overlapping areas at the same time.
TEST(PendingAdjustment, ReadersOnSeveralThreads)
{
    const auto recipe = Recipe(true, true, true);
    const wxImage source = Noise(11);
    const wxImage expected = AllAtOnce(source, recipe);
    for (int round = 0; round < 20; ++round) {
        wxImage work = source.Copy();
        PendingAdjustment pending(work, recipe);
        bool sameA = false, sameB = false;
        std::thread a([&] {
            pending.Cover(wxRect(0, 0, 120, 60));
            sameA = SameIn(work, expected, wxRect(0, 0, 120, 60));
        });
        std::thread b([&] {
            pending.Cover(wxRect(80, 20, 123, 57));
            sameB = SameIn(work, expected, wxRect(80, 20, 123, 57));
        });
        a.join();
        b.join();
        EXPECT_TRUE(sameA);
        EXPECT_TRUE(sameB);
        pending.CoverAll();
        ASSERT_EQ(std::memcmp(work.GetData(), expected.GetData(), size_t(kW) * kH * 3), 0);
    }
}
