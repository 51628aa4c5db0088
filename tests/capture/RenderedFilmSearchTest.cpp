// The frame search on stills rendered by the virtual digitizer, against the positions
// it rendered: the picture rectangle the search derives from the hole must cover the
// rendered picture, for both film formats, shifted along and across.
#include <gtest/gtest.h>

#include "ParamName.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "FilmGeometry.h"
#include "FilmRenderer.h"
#include "capture/FixedSearchScanner.h"
#include "capture/ROISearchDelegate.h"
#include "settings/Settings.h"

namespace {

// Full-range YCbCr 4:2:2 to packed RGB, turned a quarter clockwise as the program holds stills.
std::vector<uint8_t> TurnedRgb(const YuvPlanes& planes)
{
    const int w = planes.width;
    const int h = planes.height;
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x) {
            const int Y = planes.Y(row)[x];
            const int U = planes.U(row)[x / 2] - 128;
            const int V = planes.V(row)[x / 2] - 128;
            uint8_t* p = &rgb[(static_cast<size_t>(x) * h + (h - 1 - row)) * 3];
            p[0] = static_cast<uint8_t>(std::clamp((1000 * Y + 1402 * V) / 1000, 0, 255));
            p[1] = static_cast<uint8_t>(std::clamp((1000 * Y - 344 * U - 716 * V) / 1000, 0, 255));
            p[2] = static_cast<uint8_t>(std::clamp((1000 * Y + 1772 * U) / 1000, 0, 255));
        }
    return rgb;
}

struct RenderCase {
    int kind;
    int position;  // along, pixels: the picture centre moves down by this much
    int jitter;    // across, pixels
};
void PrintTo(const RenderCase& c, std::ostream* os)
{
    *os << "kind " << c.kind << " position " << (c.position < 0 ? "minus " : "") << std::abs(c.position)
        << " jitter " << (c.jitter < 0 ? "minus " : "") << std::abs(c.jitter);
}

class RenderedFilmSearch : public ::testing::TestWithParam<RenderCase> {};

}  // namespace

TEST_P(RenderedFilmSearch, PictureRectangleMatchesTheRenderedPicture)
{
    const RenderCase c = GetParam();
    Global::g_settings = Settings();
    FilmRenderer renderer;
    FilmRenderer::Job job;
    job.kind = c.kind;
    job.position = c.position;
    job.acrossJitter = c.jitter;
    job.reelFrames = 10;
    YuvPlanes planes;
    renderer.Render(job, &planes);
    const std::vector<uint8_t> rgb = TurnedRgb(planes);
    const RgbView still{rgb.data(), planes.height, planes.width};

    FixedSearchScanner scanner(c.kind, 5400, 1000);
    ROISearchDelegate search;
    search.SetScanner(&scanner);
    wxRect a, b;
    ASSERT_EQ(search.SearchROIs(still, a, b, true), ROISearchDelegate::kFound);

    const FilmGeometry g = FilmGeometry::For(c.kind, 5400);
    const int pictureLeft = g.pictureLeft + c.jitter;
    const int pictureCentre = FilmGeometry::kCentre + c.position;
    EXPECT_NEAR(a.x, pictureLeft, 3);
    EXPECT_NEAR(a.width, g.pictureWidth, 2);
    EXPECT_NEAR(a.y + a.height / 2, pictureCentre, 6);
    EXPECT_NEAR(a.height, g.pictureLength, 2);
    const HoleRecord hole = search.GetLastHole();
    EXPECT_NEAR(hole.Right, g.holeLeft + g.holeWidth - 1 + c.jitter, 2);
}

INSTANTIATE_TEST_SUITE_P(Positions, RenderedFilmSearch,
                         ::testing::Values(RenderCase{6, 0, 0}, RenderCase{6, 40, 0}, RenderCase{6, -60, 12},
                                           RenderCase{6, 0, -15}, RenderCase{7, 0, 0}, RenderCase{7, 35, 8},
                                           RenderCase{7, -50, -10}),
                         ParamName());
