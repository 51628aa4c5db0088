// One crop rectangle of the preview: its place in picture pixels and in display pixels,
// its eight handles, and how a drag on a handle changes it. No display needed.
//
// Handles by index: 0 left edge, 1 top-left, 2 top edge, 3 top-right, 4 right edge,
// 5 bottom-right, 6 bottom edge, 7 bottom-left; 8 is the inside (moves the rectangle).
#pragma once

#include <wx/gdicmn.h>

class CropRectItem {
public:
    static constexpr int kHalfSize = 4;
    static constexpr int kSize = 9;  // a handle's side, also the smallest width and height
    static constexpr int kHandles = 8;
    static constexpr int kInside = 8;
    static constexpr int kMiss = -1;

    // The rectangle after a drag of (dx, dy) display pixels on a handle.
    static wxRect Dragged(const wxRect& from, int handle, int dx, int dy);
    // The cursor that shows what a handle does (wxCURSOR_ARROW for a miss).
    static wxStockCursor CursorFor(int handle);

    wxRect HandleRect(int index) const;  // display pixels
    // The handle under a display point, else the inside, else kMiss; only while visible.
    int HitTest(const wxPoint& p) const;
    // Big enough and inside the bounds.
    bool Fits(const wxRect& display) const;

    wxRect imageRect{-1, -1, -1, -1};
    wxRect displayRect{-1, -1, -1, -1};
    wxSize bounds;  // the display rectangle's size
    bool visible = true;
    bool handlesShown = true;
    bool highlighted = false;
    wxRect dragStart;  // the display rectangle when the button went down
};
