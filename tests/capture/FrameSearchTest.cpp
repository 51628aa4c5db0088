/*
 * Tests the frame search on synthetic film: SearchGeometry's sizes from the film kind, the
 * 1944-pixel still dimension, the search width in mm and the resolution; ROISearchDelegate's
 * results for centred, missing, shifted, tracked and regular-eight holes; the result codes of
 * FrameSearch's band search; gate measurement and calibration; the coordinate log; the order in
 * which bands are announced; and the luma and brightness threshold the band search builds on.
 * FixedScanner holds the scanner's stored resolution and search width and can silently refuse
 * writes, and the fixture resets the global settings around each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>
#include <vector>

#include <wx/image.h>

#include "settings/AppPaths.h"
#include "plan/CurrentPlan.h"
#include "capture/FrameSearch.h"
#include "capture/ISearchScanner.h"
#include "capture/ROISearchDelegate.h"
#include "capture/SearchGeometry.h"
#include "settings/Settings.h"
#include "SyntheticFilm.h"
#include "TempDir.h"

namespace {

// The middle row, 972, of a still 1944 rows tall; holes are drawn relative to it.
constexpr int kCentre = 1944 / 2;

// The scanner's stored values, as the controller delegate would hand them over.
class FixedScanner : public ISearchScanner {
public:
    // The centred-hole tests expect these defaults; the regular-eight test sets kind 7 and others
    // change dpi or refuse writes.
    int kind = 6;
    int dpi = 5400;
    int width = 1000;
    bool acceptWrites = true;
    int DeviceKind() override { return kind; }
    int GetStoredDpi() override { return dpi; }
    int GetStoredSearchWidth() override { return width; }
    bool SetStoredDpi(int v) override
    {
        if (acceptWrites)
            dpi = v;
        // True is returned even when the write is refused, so the refusal shows only in the values
        // read back.
        return true;
    }
    bool SetStoredSearchWidth(int v) override
    {
        if (acceptWrites)
            width = v;
        return true;
    }
};

class SearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Global::g_settings = Settings();
        search.SetScanner(&scanner);
    }
    void TearDown() override { Global::g_settings = Settings(); }

    // fresh defaults to true; passing false keeps what earlier searches tracked.
    int Search(const SyntheticFilm& film, bool fresh = true)
    {
        return search.SearchROIs(film.View(), rectA, rectB, fresh);
    }

    FixedScanner scanner;
    ROISearchDelegate search;
    wxRect rectA, rectB;
};

}  // namespace

TEST(SearchGeometryTest, WorkedNumbersAt5400Dpi)
{
    SearchGeometry g;
    // For kind 1 at 5400 dpi with 1 mm: the band starts at 972 - 330 = 642, runs 660 rows to 1302,
    // and is 506 px wide, the hole width 194 plus 212 plus 100.
    ASSERT_TRUE(g.Compute(1, 1944, 1.0, 5400));
    EXPECT_EQ(g.holeLen, 243);
    EXPECT_EQ(g.holeWid, 194);
    EXPECT_EQ(g.frameW, 1160);
    EXPECT_EQ(g.frameH, 852);
    EXPECT_EQ(g.holeToFrameX, 725);
    EXPECT_EQ(g.searchW, 194 + 212 + 100);
    EXPECT_EQ(g.bandTop, 972 - 330);
    EXPECT_EQ(g.band.bottom, 642 + 660);
    EXPECT_EQ(g.band.right, 506);

    // Kind 2 moves the band half a pitch, 405 rows, below the middle: 972 + 405 - 310 = 1067, for
    // 620 rows, and widens it to 389 + 212 + 250 = 851.
    ASSERT_TRUE(g.Compute(2, 1944, 1.0, 5400));
    EXPECT_EQ(g.holeLen, 270);
    EXPECT_EQ(g.holeWid, 389);
    EXPECT_EQ(g.halfPitch, 405);
    EXPECT_EQ(g.searchW, 389 + 212 + 250);
    EXPECT_EQ(g.bandTop, 972 + 405 - 310);
    EXPECT_EQ(g.bandH, 620);

    // A zero search width or zero resolution is refused.
    EXPECT_FALSE(g.Compute(1, 1944, 0.0, 5400));
    EXPECT_FALSE(g.Compute(1, 1944, 1.0, 0));
    // Values no digitizer calibrates to: refused before any buffer is sized from them.
    for (int dpi : {-1, 1000, 3999, 8001, 20000, 100000})
        EXPECT_FALSE(g.Compute(1, 1944, 1.0, dpi)) << dpi;
    for (double mm : {-1.0, 5.01, 1e9})
        EXPECT_FALSE(g.Compute(1, 1944, mm, 5400)) << mm;
    // The limits themselves are accepted: 5 mm at kMaxDpi and 0.5 mm at kMinDpi, while 5.01 mm was
    // refused above.
    EXPECT_TRUE(g.Compute(1, 1944, 5.0, SearchGeometry::kMaxDpi));
    EXPECT_TRUE(g.Compute(1, 1944, 0.5, SearchGeometry::kMinDpi));
}

TEST_F(SearchTest, CentredHoleGivesThePictureBesideIt)
{
    SyntheticFilm film;
    film.Hole(kCentre);
    film.Picture(392, 546, 1552, 1398);
    ASSERT_EQ(Search(film), ROISearchDelegate::kFound);
    // hole 150..344 x 851..1093; picture centred 725 px to the right of the hole centre
    EXPECT_EQ(rectA, wxRect(391, 542, 1161, 853));
    // The size 1161 × 853 is frameW 1160 and frameH 852 plus one each, the rectangle counting both
    // edge pixels; the second rectangle must match the first.
    EXPECT_EQ(rectB, rectA);
    const HoleRecord hole = search.GetLastHole();
    // hole columns 150..343, rows 851..1093: the edge rows are found a few rows inside
    EXPECT_EQ(hole.Left, 149);
    EXPECT_EQ(hole.Right, 343);
    EXPECT_EQ(hole.Bottom, 1090);
    EXPECT_EQ(hole.Top, 854);  // the edge the probe measured
    EXPECT_EQ(hole.Status, 1);
    // The resolution and band used are kept for reading afterwards, matching the geometry worked
    // out above.
    EXPECT_EQ(search.GetSearchDpi(), 5400);
    const SearchRect band = search.GetSearchBand();
    EXPECT_EQ(band.top, 642);
    EXPECT_EQ(band.right, 506);
}

TEST_F(SearchTest, StillsWithoutAUsableHoleGiveNothing)
{
    struct Case {
        const char* name;
        void (*draw)(SyntheticFilm&);
    };
    const Case cases[] = {
        {"no hole", [](SyntheticFilm& f) { f.Picture(392, 546, 1552, 1398); }},
        {"all black", [](SyntheticFilm& f) { f.Fill(0, 0, f.Width(), f.Height(), 0); }},
        {"all white", [](SyntheticFilm& f) { f.Fill(0, 0, f.Width(), f.Height(), 255); }},
        {"two holes in every band",  // a pitch of 280 rows instead of 900
         [](SyntheticFilm& f) {
             // Starting a pitch above the top fills the still with holes every 280 rows.
             for (int top = 150 - 280; top < f.Height(); top += 280)
                 f.Fill(150, top, 344, top + 243, 240);
         }},
    };
    for (const Case& c : cases) {
        SyntheticFilm film;
        c.draw(film);
        EXPECT_EQ(Search(film), ROISearchDelegate::kNotFound) << c.name;
        // (-1, -1, 1, 1) is the rectangle reported when no frame is found, and the hole's left
        // edge is -1.
        EXPECT_EQ(rectA, wxRect(-1, -1, 1, 1)) << c.name;
        EXPECT_EQ(rectB, wxRect(-1, -1, 1, 1)) << c.name;
        EXPECT_EQ(search.GetLastHole().Left, -1) << c.name;
    }
}

TEST_F(SearchTest, InnerCodesOfTheCentredBand)
{
    FrameSearch core;
    ASSERT_TRUE(core.SetSearchGeometry(1, 1944, 1.0, 5400));
    core.AllocSearchBuffers();
    HoleRecord hole;
    SearchRect frame;
    struct Case {
        const char* name;
        void (*draw)(SyntheticFilm&);
        int expected;
    };
    // An empty band gives kNoProbe, and two holes 350 rows apart inside one band give kTwoHoles.
    const Case cases[] = {
        {"hole", [](SyntheticFilm& f) { f.Hole(kCentre); }, FrameSearch::kFound},
        {"no hole", [](SyntheticFilm&) {}, FrameSearch::kNoProbe},
        {"two holes",
         [](SyntheticFilm& f) {
             f.Fill(150, 700, 344, 943, 240);
             f.Fill(150, 1050, 344, 1293, 240);
         },
         FrameSearch::kTwoHoles},
    };
    for (const Case& c : cases) {
        SyntheticFilm film;
        c.draw(film);
        EXPECT_EQ(core.FindHoleInBand(film.View(), hole, frame, FrameSearch::kFresh), c.expected) << c.name;
    }
    // a 3 mm search width reaches past the right-edge limit of 700 px
    ASSERT_TRUE(core.SetSearchGeometry(1, 1944, 3.0, 5400));
    core.AllocSearchBuffers();
    SyntheticFilm farRight;
    // The second argument is the hole's left column, so this hole starts at column 750.
    farRight.Hole(kCentre, 750);
    EXPECT_EQ(core.FindHoleInBand(farRight.View(), hole, frame, FrameSearch::kFresh), FrameSearch::kNoRightEdge);
    SyntheticFilm small(400, 400);
    // The band, starting at row 642, lies wholly outside a 400 × 400 still.
    EXPECT_EQ(core.FindHoleInBand(small.View(), hole, frame, FrameSearch::kFresh), FrameSearch::kBandOutside);
}

TEST_F(SearchTest, HoleHalfABandAboveTheCentreIsFoundOffPosition)
{
    SyntheticFilm film;
    film.Hole(kCentre - 330);
    // 330 rows is half the 660-row band: the hole is measured but reported off position, with no
    // frame rectangle.
    EXPECT_EQ(Search(film), ROISearchDelegate::kOffPosition);
    EXPECT_EQ(rectA, wxRect(-1, -1, 1, 1));
    const HoleRecord hole = search.GetLastHole();
    EXPECT_EQ(hole.Left, 149);
    EXPECT_EQ(hole.Right, 343);
    EXPECT_NEAR((hole.Top + hole.Bottom) / 2, kCentre - 330, 3);

    SyntheticFilm below;
    below.Hole(kCentre + 330);
    EXPECT_EQ(Search(below), ROISearchDelegate::kOffPosition);
    EXPECT_NEAR((search.GetLastHole().Top + search.GetLastHole().Bottom) / 2, kCentre + 330, 3);
}

TEST_F(SearchTest, TrackingKeepsTheHoleColumnsUnlessTheHoleStraysFar)
{
    SyntheticFilm first;
    first.Hole(kCentre);
    ASSERT_EQ(Search(first, false), ROISearchDelegate::kFound);
    const int trackedLeft = rectA.x;

    SyntheticFilm near;  // 40 px right: under 6 % of the picture width (69 px)
    near.Hole(kCentre, 190);
    ASSERT_EQ(Search(near, false), ROISearchDelegate::kFound);
    EXPECT_EQ(rectA.x, trackedLeft + 40);

    SyntheticFilm far;  // 80 px right: the tracked columns win
    // Drawn 20 rows lower and 80 px right; the tracked columns are kept even for the hole record,
    // whose right edge stays 343.
    far.Hole(kCentre + 20, 230);
    ASSERT_EQ(Search(far, false), ROISearchDelegate::kFound);
    EXPECT_EQ(rectA.x, trackedLeft);
    EXPECT_EQ(search.GetLastHole().Right, 343);

    ASSERT_EQ(Search(far, true), ROISearchDelegate::kFound);  // a fresh search forgets them
    EXPECT_EQ(rectA.x, trackedLeft + 80);
}

TEST_F(SearchTest, SettingsOverrideTheScannersValues)
{
    SyntheticFilm film;
    film.Hole(kCentre);
    Global::g_settings.algoDpi = 5600;
    Global::g_settings.algoHole = 2;
    ASSERT_TRUE(search.InitParams(film.View(), false));
    EXPECT_EQ(search.GetSearchDpi(), 5600);
    // 741 px instead of the 506 from the scanner's values shows both settings replaced the
    // scanner's.
    EXPECT_EQ(search.GetSearchBand().right, 201 + 440 + 100);

    Global::g_settings = Settings();
    scanner.dpi = 0;  // nothing stored and nothing set: the search stays unready
    search.Reset();
    EXPECT_EQ(Search(film), ROISearchDelegate::kNotFound);
    scanner.dpi = 5400;
    EXPECT_EQ(Search(film), ROISearchDelegate::kFound);  // tried again on the next call
}

TEST_F(SearchTest, RegularEightUsesItsOwnGeometry)
{
    scanner.kind = 7;
    SyntheticFilm film;
    // hole 270 x 389, its centre 405 rows below the picture centre
    film.Hole(kCentre + 405, 100, 270, 389);
    ASSERT_EQ(Search(film), ROISearchDelegate::kFound);
    const HoleRecord hole = search.GetLastHole();
    // Right edge 488 is the left column 100 plus the 389-px width less one.
    EXPECT_EQ(hole.Right, 488);
    // The frame is 930 × 698, sizes inclusive of both edges, centred on the middle row and 717 px
    // right of the hole centre.
    EXPECT_EQ(rectA.width, 929 + 1);
    EXPECT_EQ(rectA.height, 697 + 1);
    EXPECT_NEAR(rectA.y + rectA.height / 2, kCentre, 4);
    EXPECT_NEAR(rectA.x + rectA.width / 2, (hole.Left + hole.Right) / 2 + 717, 1);
}

TEST(MeasureGateTest, ResolutionAndGatePositionFromAnEmptyGate)
{
    SyntheticFilm gate(2176, 400, 15);
    gate.Fill(300, 0, 1897, 400, 230);  // bright columns 300 .. 1896
    FrameSearch::GateResult result;
    // Bright columns 300 .. 1896 on a dark gate give both edges, and the resolution falls inside
    // 5200 .. 5800.
    ASSERT_TRUE(FrameSearch::MeasureGate(gate.View(), 5200, 5800, result));
    EXPECT_EQ(result.left, 300);
    EXPECT_EQ(result.right, 1896);
    // diff 1596, margin 65: (1596 - 65) * 25.4 / 7.2
    EXPECT_EQ(result.dpi, 5401);
    EXPECT_NEAR(result.gateMm, (300 + 32) / 5401.0277 * 25.4, 1e-4);

    // The measured 5401 is below a minimum of 5500, so the measurement is refused.
    EXPECT_FALSE(FrameSearch::MeasureGate(gate.View(), 5500, 5800, result));  // outside the limits

    SyntheticFilm bright(2176, 400, 230);  // bright across the whole width
    // Without a dark-to-bright edge on either side nothing can be measured, even with the widest
    // limits.
    EXPECT_FALSE(FrameSearch::MeasureGate(bright.View(), 0, 100000, result));
    SyntheticFilm dark(2176, 400, 10);
    EXPECT_FALSE(FrameSearch::MeasureGate(dark.View(), 0, 100000, result));
}

TEST_F(SearchTest, CalibrationStoresTheMeasuredValuesInTheScanner)
{
    Global::g_settings.algoDpiMin = 5200;
    Global::g_settings.algoDpiMax = 5800;
    SyntheticFilm gate(2176, 1944, 15);
    gate.Fill(300, 0, 1897, 1944, 230);
    wxImage image(gate.Width(), gate.Height(), gate.Pixels().data(), true);
    ASSERT_TRUE(search.CalibrateSearch(image));
    EXPECT_EQ(scanner.dpi, 5401);
    // The stored width is the gate width in mm times 1000, truncated.
    EXPECT_EQ(scanner.width, static_cast<int>((300 + 32) / 5401.0277 * 25.4 * 1000));
    EXPECT_EQ(search.GetSearchDpi(), 5401);

    scanner.acceptWrites = false;  // the scanner keeps other values: failure
    scanner.dpi = 5000;
    EXPECT_FALSE(search.CalibrateSearch(image));
}

TEST_F(SearchTest, CoordinateLogFollowsTheFrameCounter)
{
    TempDir dir;
    Global::g_paths.planFile = dir.File("plan.ini");
    Global::g_settings.logCoord = 1;
    Global::g_plan.SetFrameCounter(0);
    SyntheticFilm film;
    film.Hole(kCentre);
    // Tracking searches log with the plan's frame counter; the expected text holds two lines for
    // counter 0 and one of -1 edges for counter 1.
    Search(film, false);
    Global::g_plan.SetFrameCounter(1);
    Global::g_settings.debugOnestep = 1;
    SyntheticFilm empty;
    Search(empty, false);
    Search(film, true);  // preview searches write nothing

    std::ifstream in(dir.File("coord.log"));
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(),
              "[0]: \t (L)149, (T)854, (R)343, (B)1090\n"
              "[0]: \t (L)149, (T)854, (R)343, (B)1090\n"
              "[1]: \t (L)-1, (T)-1, (R)-1, (B)-1\n");
    // The global paths and counter are put back, as the fixture resets only the settings.
    Global::g_paths = AppPaths();
    Global::g_plan.SetFrameCounter(0);
}

// The search announces each band before it reads it, and reads the bands moved for the
// retries only when the band in place finds nothing: a still whose pixels are filled in
// only where announced gives the same result as the whole still.
TEST_F(SearchTest, BandsAreAnnouncedBeforeTheyAreRead)
{
    struct Case {
        const char* name;
        int holeRow;  // -1: none
        int result;
        size_t bands;
    };
    const Case cases[] = {
        {"in place", kCentre, ROISearchDelegate::kFound, 1},
        {"half a band above", kCentre - 330, ROISearchDelegate::kOffPosition, 3},
        {"half a band below", kCentre + 330, ROISearchDelegate::kOffPosition, 2},
        {"none", -1, ROISearchDelegate::kNotFound, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SyntheticFilm real;
        if (c.holeRow >= 0)
            real.Hole(c.holeRow);
        ASSERT_EQ(Search(real), c.result);
        const HoleRecord expected = search.GetLastHole();

        SyntheticFilm shown(real.Width(), real.Height(), 255);  // white: no hole anywhere
        std::vector<wxRect> announced;
        const auto reveal = [&](const wxRect& area) {
            announced.push_back(area);
            // Only the announced area, clipped to the still, is copied from the real still into
            // the white one.
            const wxRect r = area.Intersect(wxRect(0, 0, real.Width(), real.Height()));
            // GetBottom is the last row inside the rectangle, hence the + 1.
            for (int y = r.y; y < r.GetBottom() + 1; ++y)
                std::copy_n(&real.Pixels()[(static_cast<size_t>(y) * real.Width() + r.x) * 3], r.width * 3,
                            &shown.Pixels()[(static_cast<size_t>(y) * real.Width() + r.x) * 3]);
        };
        EXPECT_EQ(search.SearchROIs(shown.View(), rectA, rectB, true, reveal), c.result);
        EXPECT_EQ(announced.size(), c.bands);
        const HoleRecord found = search.GetLastHole();
        // The hole found on the partly revealed still must have the same edges as on the whole
        // still.
        EXPECT_EQ(std::tie(found.Left, found.Top, found.Right, found.Bottom),
                  std::tie(expected.Left, expected.Top, expected.Right, expected.Bottom));
    }
}

// The brightness threshold is three levels below the brightest level that, counted from
// the top, holds more than the given share of the band's samples: on a band with a hole,
// film base and texture, for shares from none to all.
TEST_F(SearchTest, BrightnessThresholdCountsTheBandFromTheTop)
{
    FrameSearch core;
    ASSERT_TRUE(core.SetSearchGeometry(1, 1944, 1.0, 5400));
    core.AllocSearchBuffers();
    SyntheticFilm film;
    film.Hole(kCentre);
    film.Picture(300, 700, 700, 1300);  // reaches into the band: levels between base and hole
    ASSERT_EQ(core.BuildEdgeRows(film.View(), core.Geometry().band), 0);
    const std::vector<int>& luma = core.Luma();
    for (const int percent : {0, 1, 5, 30, 50, 99, 100}) {
        std::array<long long, 256> histogram{};
        for (const int v : luma)
            ++histogram[static_cast<size_t>(std::clamp(v, 0, 255))];
        // For 100 % the limit is every sample, the running sum never passes it, and the expected
        // value stays 100.
        const long long limit = static_cast<long long>(luma.size()) * percent / 100;
        int expected = percent;  // no level holds more than all samples
        long long sum = 0;
        for (int level = 255; level >= 0; --level) {
            sum += histogram[static_cast<size_t>(level)];
            if (sum > limit) {
                // Three levels below the level that first pushes the sum past the limit, never
                // below 0.
                expected = std::max(level - 3, 0);
                break;
            }
        }
        EXPECT_EQ(core.BrightnessThreshold(percent), expected) << percent;
    }
}

// The band's luma is (3 R + 6 G + B) / 10 of each pixel, stretched from its lowest to its
// highest level onto 0 .. 255: on pixels of every kind of value, rows not a whole number
// of vector blocks wide.
TEST_F(SearchTest, BandLumaIsTheWeightedMeanStretched)
{
    FrameSearch core;
    ASSERT_TRUE(core.SetSearchGeometry(1, 1944, 1.0, 5400));
    core.AllocSearchBuffers();
    SyntheticFilm film;
    uint32_t seed = 4242;
    for (uint8_t& v : film.Pixels())
        v = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
    const SearchRect band = core.Geometry().band;
    const int w = core.Geometry().searchW;
    ASSERT_EQ(core.BuildEdgeRows(film.View(), band), 0);
    std::vector<int> expected;
    for (int y = band.top; y < band.top + core.Geometry().bandH; ++y)
        for (int x = band.left; x < band.left + w; ++x) {
            const uint8_t* p = &film.Pixels()[(static_cast<size_t>(y) * film.Width() + x) * 3];
            expected.push_back((3 * p[0] + 6 * p[1] + p[2]) / 10);
        }
    const auto [lo, hi] = std::minmax_element(expected.begin(), expected.end());
    // A range of at least 1 keeps a flat band from dividing by zero.
    const int low = *lo, range = std::max(*hi - *lo, 1);
    for (int& v : expected)
        v = (v - low) * 255 / range;
    EXPECT_EQ(core.Luma(), expected);
}
