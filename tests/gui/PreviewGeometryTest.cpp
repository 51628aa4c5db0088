// The preview's arithmetic and the crop rectangles' mouse rules, without a display.
#include "gui/capture/CropOverlay.h"
#include "gui/capture/PreviewGeometry.h"

#include <gtest/gtest.h>

namespace {

// 1944 x 2176 into 700 x 500: the height limits, 500 / 2176 gives width 446.6 truncated to 446,
// and x = (700 - 446) / 2 = 127; a zero-sized area gives an empty rectangle at the origin.
TEST(PreviewGeometryTest, FittingKeepsProportionsAndCentres)
{
    struct Case {
        wxSize picture, area;
        wxRect fitted;
    };
    const Case cases[] = {
        {{1944, 2176}, {700, 500}, {127, 0, 446, 500}},  // the preview, upright
        {{200, 100}, {100, 100}, {0, 25, 100, 50}},
        {{100, 100}, {50, 50}, {0, 0, 50, 50}},
        {{100, 100}, {0, 50}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.fitted, PreviewGeometry::Fit(c.picture, c.area)) << c.picture.x << "x" << c.picture.y;
}

TEST(PreviewGeometryTest, PointsMapBothWaysRoundingHalvesUp)
{
    // 11 picture pixels onto 6 display pixels: factor 0.5 one way, 2 the other.
    const wxRect image(10, 20, 11, 11);
    // Mapping uses first and last pixels: picture 10..20 onto display 0..5, so the factor is 5 /
    // 10 = 0.5; (11, 23) gives 0.5 and 1.5, rounded up to (1, 2).
    const wxSize display(6, 6);
    struct Case {
        wxPoint in, out;
    };
    const Case toDisplay[] = {
        {{10, 20}, {0, 0}}, {{11, 23}, {1, 2}}, {{20, 30}, {5, 5}}, {{9, 19}, {0, 0}},  // -0.5 rounds up to 0
        {{7, 17}, {-1, -1}},                                                              // -1.5 rounds up to -1
    };
    for (const Case& c : toDisplay)
        EXPECT_EQ(c.out, PreviewGeometry::ToDisplay(c.in, image, display)) << c.in.x << "," << c.in.y;
    // The other way the factor is 2: (1, 3) gives 10 + 2 = 12 and 20 + 6 = 26.
    EXPECT_EQ(wxPoint(12, 26), PreviewGeometry::ToImage(wxPoint(1, 3), image, display));
    EXPECT_EQ(wxPoint(20, 30), PreviewGeometry::ToImage(wxPoint(5, 5), image, display));
    // Any size that is not positive maps every point to the corner.
    EXPECT_EQ(wxPoint(0, 0), PreviewGeometry::ToDisplay(wxPoint(15, 25), wxRect(10, 20, 0, 11), display));
    EXPECT_EQ(wxPoint(0, 0), PreviewGeometry::ToImage(wxPoint(3, 3), image, wxSize(6, -1)));
}

TEST(PreviewGeometryTest, RectanglesMapByTheirFirstAndLastPixels)
{
    const wxRect image(0, 0, 11, 11);
    const wxSize display(6, 6);
    EXPECT_EQ(wxRect(0, 0, 6, 6), PreviewGeometry::ToDisplay(image, image, display));
    // First pixel 2 becomes 1, last pixel 5 becomes 2.5, rounded up to 3, so the width is 3 - 1 +
    // 1 = 3.
    EXPECT_EQ(wxRect(1, 1, 3, 3), PreviewGeometry::ToDisplay(wxRect(2, 2, 4, 4), image, display));  // 2..5 -> 1..3
    EXPECT_EQ(wxRect(2, 2, 5, 5), PreviewGeometry::ToImage(wxRect(1, 1, 3, 3), image, display));    // 1..3 -> 2..6
    // The frame-in-place view truncates instead: 3 -> 1.5 -> 1.
    EXPECT_EQ(wxRect(1, 1, 1, 1), PreviewGeometry::ScaleToDisplay(wxRect(3, 3, 1, 1), wxSize(11, 11), display));
    // The whole picture still fills the whole display under truncation.
    EXPECT_EQ(wxRect(0, 0, 6, 6), PreviewGeometry::ScaleToDisplay(image, wxSize(11, 11), display));
}

TEST(PreviewGeometryTest, EqualSizeGrowsTheSmallerRectangleAboutItsCentre)
{
    struct Case {
        wxRect a, b, wantA, wantB;
        wxSize size;
    };
    // Both end up with the larger width and the larger height; the grown one is moved back by half
    // the growth, 10 / 2 = 5 and 4 / 2 = 2 in the first case, and an equal pair is left unchanged.
    const Case cases[] = {
        {{100, 100, 50, 40}, {300, 300, 60, 44}, {95, 98, 60, 44}, {300, 300, 60, 44}, {60, 44}},
        {{100, 100, 53, 40}, {300, 300, 50, 40}, {100, 100, 53, 40}, {299, 300, 53, 40}, {53, 40}},  // odd: 3 / 2
        {{0, 0, 10, 10}, {5, 5, 10, 10}, {0, 0, 10, 10}, {5, 5, 10, 10}, {10, 10}},
    };
    for (Case c : cases) {
        // MakeEqualSize changes both rectangles in place and returns the common size.
        EXPECT_EQ(c.size, PreviewGeometry::MakeEqualSize(c.a, c.b));
        EXPECT_EQ(c.wantA, c.a);
        EXPECT_EQ(c.wantB, c.b);
    }
}

TEST(PreviewGeometryTest, ClippingKeepsWhatLiesInsideThePicture)
{
    const wxSize picture(100, 100);
    // The result is the part of the rectangle inside the picture: (-10, 5, 30, 30) keeps x 0..19,
    // so its width is 20.
    const std::pair<wxRect, wxRect> cases[] = {
        {{10, 10, 20, 20}, {10, 10, 20, 20}},
        {{-10, 5, 30, 30}, {0, 5, 20, 30}},
        {{90, 90, 20, 20}, {90, 90, 10, 10}},
        {{-5, -5, 200, 200}, {0, 0, 100, 100}},
    };
    for (auto [in, out] : cases) {
        PreviewGeometry::ClipInto(in, picture);
        EXPECT_EQ(out, in);
    }
    // A rectangle wholly outside the picture becomes empty rather than being moved inside.
    wxRect outside(200, 200, 10, 10);
    PreviewGeometry::ClipInto(outside, picture);
    EXPECT_TRUE(outside.IsEmpty());
}

TEST(PreviewGeometryTest, AdjustOffsetIsTenthsOfAMillimetreTruncated)
{
    // Halving the second argument halves the value before truncation, 22.83 to 22, and a negative
    // value truncates toward zero, to -45.
    EXPECT_EQ(45, PreviewGeometry::AdjustOffset(5800, 2));  // 45.67
    EXPECT_EQ(22, PreviewGeometry::AdjustOffset(5800, 1));
    EXPECT_EQ(-45, PreviewGeometry::AdjustOffset(5800, -2));
    EXPECT_EQ(40, PreviewGeometry::AdjustOffset(5200, 2));  // 40.94
    EXPECT_EQ(0, PreviewGeometry::AdjustOffset(5800, 0));
}

// Two crop rectangles on a picture shown 1:1 in a 400 x 400 display at (20, 30) of the control.
class CropOverlayTest : public testing::Test {
protected:
    // SetView takes the picture rectangle and the display rectangle within the control; both crop
    // rectangles start 50 x 40, the second 100 below the first, so that each table case can reset
    // to them by calling SetUp again.
    void SetUp() override
    {
        overlay.SetView(wxRect(0, 0, 400, 400), wxRect(20, 30, 400, 400));
        overlay.SetItemRect(0, wxRect(100, 100, 50, 40));
        overlay.SetItemRect(1, wxRect(100, 200, 50, 40));
        overlay.SetEditing(true);
    }
    // A drag in display pixels from a point to a point.
    void Drag(wxPoint from, wxPoint by)
    {
        // Converts display coordinates into control coordinates, which is what the mouse handlers
        // receive.
        const wxPoint origin(20, 30);
        overlay.LeftDown(from + origin);
        overlay.Motion(from + by + origin);
        overlay.LeftUp();
    }

    CropOverlay overlay;
};

TEST_F(CropOverlayTest, HandleTableMovesBothRectanglesTogether)
{
    struct Case {
        const char* what;
        wxPoint grab, by;
        wxRect first, second;  // after the drag; unchanged when refused
    };
    const wxRect a(100, 100, 50, 40);
    const wxRect b(100, 200, 50, 40);
    // Handles lie on the first and last pixels, x 100 and 149, y 100 and 139; a drag that would
    // break a rule is refused whole rather than clamped: widths below 9, reaching past pixel 399
    // or below 0, or overlapping the other rectangle, while merely touching it at row 200 is
    // allowed.
    const Case cases[] = {
        {"left edge", {100, 120}, {10, 3}, {110, 100, 40, 40}, {110, 200, 40, 40}},
        {"top-left", {100, 100}, {-5, -5}, {95, 95, 55, 45}, {95, 195, 55, 45}},
        {"top edge", {125, 100}, {0, 10}, {100, 110, 50, 30}, {100, 210, 50, 30}},
        {"top-right", {149, 100}, {5, -5}, {100, 95, 55, 45}, {100, 195, 55, 45}},
        {"right edge", {149, 120}, {7, 0}, {100, 100, 57, 40}, {100, 200, 57, 40}},
        {"bottom-right", {149, 139}, {5, 5}, {100, 100, 55, 45}, {100, 200, 55, 45}},
        {"bottom edge", {125, 139}, {0, 10}, {100, 100, 50, 50}, {100, 200, 50, 50}},
        {"bottom-left", {100, 139}, {-5, 5}, {95, 100, 55, 45}, {95, 200, 55, 45}},
        {"inside", {120, 115}, {20, 30}, {120, 130, 50, 40}, {120, 230, 50, 40}},
        {"second one's handle", {149, 239}, {5, 5}, {100, 100, 55, 45}, {100, 200, 55, 45}},
        {"width 9 is the least", {149, 120}, {-41, 0}, {100, 100, 9, 40}, {100, 200, 9, 40}},
        {"width 8 is refused", {149, 120}, {-42, 0}, a, b},
        {"height 8 is refused", {125, 139}, {0, -32}, a, b},
        {"to the right border", {120, 115}, {250, 0}, {350, 100, 50, 40}, {350, 200, 50, 40}},
        {"past the right border", {120, 115}, {251, 0}, a, b},
        {"past the left border", {120, 115}, {-101, 0}, a, b},
        {"past the bottom border", {120, 115}, {0, 161}, a, b},
        {"up to the other one", {125, 139}, {0, 60}, {100, 100, 50, 100}, {100, 200, 50, 100}},
        {"over the other one", {125, 139}, {0, 61}, a, b},
        {"missing both", {300, 300}, {10, 10}, a, b},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Drag(c.grab, c.by);
        EXPECT_EQ(c.first, overlay.GetItemRect(0));
        EXPECT_EQ(c.second, overlay.GetItemRect(1));
        EXPECT_FALSE(overlay.Dragging());
    }
}

TEST_F(CropOverlayTest, OneFrameModeMayOverlapAndEditingOffIgnoresTheMouse)
{
    // With overlap allowed, the same drag that was refused in the table now gives height 101,
    // reaching into the second rectangle.
    overlay.SetNoOverlap(false);
    Drag({125, 139}, {0, 61});
    EXPECT_EQ(wxRect(100, 100, 50, 101), overlay.GetItemRect(0));

    SetUp();
    overlay.SetEditing(false);
    // The reaction tells the caller whether to repaint; with editing off, a press on a handle asks
    // for none and shows no handles.
    EXPECT_FALSE(overlay.LeftDown(wxPoint(140, 145)).repaint);
    overlay.Motion(wxPoint(160, 175));
    EXPECT_EQ(wxRect(100, 100, 50, 40), overlay.GetItemRect(0));
    EXPECT_FALSE(overlay.Item(0).handlesShown);
}

TEST_F(CropOverlayTest, DraggingOutsideAndReleasingThereKeepsTheLastGoodPlace)
{
    const wxPoint origin(20, 30);
    overlay.LeftDown(wxPoint(120, 115) + origin);
    overlay.Motion(wxPoint(130, 115) + origin);
    // A point outside the control does not move the rectangle; it stays where the last accepted
    // motion left it, 10 to the right.
    overlay.Motion(wxPoint(-500, 900));  // far outside the control
    EXPECT_EQ(wxRect(110, 100, 50, 40), overlay.GetItemRect(0));
    // Leaving the control ends the drag and asks for a repaint, so a later motion without a press
    // moves nothing.
    EXPECT_TRUE(overlay.Leave().repaint);
    EXPECT_FALSE(overlay.Dragging());
    overlay.Motion(wxPoint(200, 200) + origin);
    EXPECT_EQ(wxRect(110, 100, 50, 40), overlay.GetItemRect(0));
}

TEST_F(CropOverlayTest, CursorFollowsTheHandleUnderTheMouse)
{
    const wxPoint origin(20, 30);
    struct Case {
        wxPoint at;
        bool set;
        wxStockCursor cursor;
    };
    // The cursor is reported only when it changes: the first point off both rectangles restores
    // the arrow, and the next one reports nothing.
    const Case cases[] = {
        {{100, 120}, true, wxCURSOR_SIZEWE},   {{100, 100}, true, wxCURSOR_SIZENWSE},
        {{125, 139}, true, wxCURSOR_SIZENS},   {{100, 139}, true, wxCURSOR_SIZENESW},
        {{120, 115}, true, wxCURSOR_SIZING},   {{300, 300}, true, wxCURSOR_ARROW},  // restored once
        {{310, 300}, false, wxCURSOR_ARROW},
    };
    for (const Case& c : cases) {
        const CropOverlay::Reaction r = overlay.Motion(c.at + origin);
        EXPECT_EQ(c.set, r.setCursor) << c.at.x << "," << c.at.y;
        if (c.set) {
            EXPECT_EQ(c.cursor, r.cursor) << c.at.x << "," << c.at.y;
        }
    }
}

TEST_F(CropOverlayTest, ItemAccessAndHighlight)
{
    // An index past the last item yields a 1 x 1 rectangle at (-1, -1).
    EXPECT_EQ(wxRect(wxPoint(-1, -1), wxPoint(-1, -1)), overlay.GetItemRect(2));
    overlay.SetItemRect(5, wxRect(1, 1, 20, 20));  // ignored
    // Index 2, one past the last item, highlights every item, while index 1 affects only the
    // second.
    overlay.SetHighlight(2, true);
    EXPECT_TRUE(overlay.Item(0).highlighted && overlay.Item(1).highlighted);
    overlay.SetHighlight(1, false);
    EXPECT_TRUE(overlay.Item(0).highlighted);
    EXPECT_FALSE(overlay.Item(1).highlighted);
    // A new view moves the display rectangles with it: at half size 149 -> 74.5 -> 75.
    overlay.SetView(wxRect(0, 0, 401, 401), wxRect(0, 0, 201, 201));
    // At factor 0.5 the first rectangle's pixels 100..149 become 50..75 and 100..139 become
    // 50..70, hence 26 x 21.
    EXPECT_EQ(wxRect(50, 50, 26, 21), overlay.Item(0).displayRect);
}

}  // namespace

namespace {

TEST(PreviewGeometryTest, CaptureCropsCarryTheMarginsFromTheSearch)
{
    const wxSize picture(1944, 2176);
    // The user widened the first rectangle by 10 on each side after the search placed it.
    const CaptureGeometry g = PreviewGeometry::CaptureCrops(wxRect(390, 100, 1202, 888), wxRect(400, 1198, 1182, 868),
                                                            wxRect(400, 110, 1182, 868), wxRect(400, 1198, 1182, 868),
                                                            picture);
    EXPECT_EQ(-10, g.marginsA.dx);
    EXPECT_EQ(-10, g.marginsA.dy);
    EXPECT_EQ(10, g.marginsA.dw);
    EXPECT_EQ(10, g.marginsA.dh);
    EXPECT_EQ(0, g.marginsB.dx + g.marginsB.dy + g.marginsB.dw + g.marginsB.dh);
    EXPECT_EQ(wxSize(1202, 888), g.outputSize);
    EXPECT_EQ(wxRect(390, 100, 1202, 888), g.cropA);
    EXPECT_EQ(wxRect(390, 1188, 1202, 888), g.cropB);

    // Never searched: no margins; a rectangle reaching out of the picture is clipped.
    const CaptureGeometry unset = PreviewGeometry::CaptureCrops(wxRect(1900, 110, 100, 50), wxRect(1900, 1198, 100, 50),
                                                                wxRect(-1, -1, 0, 0), wxRect(-1, -1, 0, 0), picture);
    // With a never-searched rectangle the margins are zero; the crop is clipped to the picture's
    // 1944 width, leaving 44, while outputSize keeps the unclipped 100 x 50.
    EXPECT_EQ(0, unset.marginsA.dx + unset.marginsA.dy + unset.marginsA.dw + unset.marginsA.dh);
    EXPECT_EQ(wxSize(100, 50), unset.outputSize);
    EXPECT_EQ(wxRect(1900, 110, 44, 50), unset.cropA);
}

}  // namespace
