/*
 * Geometry of one crop rectangle in display pixels: eight handle squares around its edges, a hit
 * test that prefers handles to the inside, the drag rule per handle, and the fit check against the
 * display bounds.
 */
#include "gui/capture/CropRectItem.h"

namespace {
// How x, y, width and height follow dx (first four) and dy (last four), by handle.
struct HandleRow {
    int x, w, y, h;
    wxStockCursor cursor;
};

// For example, top-left {1,-1,1,-1} turns (10,10,100,50) with dx 4 and dy -2 into (14,8,96,52),
// and the opposite corner stays put.
constexpr HandleRow kRows[] = {
    {1, -1, 0, 0, wxCURSOR_SIZEWE},    // left edge
    {1, -1, 1, -1, wxCURSOR_SIZENWSE},  // top-left
    {0, 0, 1, -1, wxCURSOR_SIZENS},    // top edge
    {0, 1, 1, -1, wxCURSOR_SIZENESW},   // top-right
    {0, 1, 0, 0, wxCURSOR_SIZEWE},     // right edge
    {0, 1, 0, 1, wxCURSOR_SIZENWSE},    // bottom-right
    {0, 0, 0, 1, wxCURSOR_SIZENS},     // bottom edge
    {1, -1, 0, 1, wxCURSOR_SIZENESW},   // bottom-left
    {1, 0, 1, 0, wxCURSOR_SIZING},     // inside
};
}

wxRect CropRectItem::Dragged(const wxRect& from, int handle, int dx, int dy)
{
    // An unknown handle leaves the rectangle as it was.
    if (handle < 0 || handle > kInside)
        return from;
    const HandleRow& row = kRows[handle];
    return wxRect(from.x + row.x * dx, from.y + row.y * dy, from.width + row.w * dx, from.height + row.h * dy);
}

wxStockCursor CropRectItem::CursorFor(int handle)
{
    if (handle < 0 || handle > kInside)
        return wxCURSOR_ARROW;
    return kRows[handle].cursor;
}

wxRect CropRectItem::HandleRect(int index) const
{
    const wxRect& r = displayRect;
    const int left = r.x;
    // Right and bottom are the last pixels inside the rectangle, not one past them.
    const int right = r.x + r.width - 1;
    const int top = r.y;
    const int bottom = r.y + r.height - 1;
    const int midX = r.x + r.width / 2;
    const int midY = r.y + r.height / 2;
    const wxPoint centres[kHandles] = {{left, midY},  {left, top},     {midX, top},   {right, top},
                                       {right, midY}, {right, bottom}, {midX, bottom}, {left, bottom}};
    if (index < 0 || index >= kHandles)
        return wxRect();
    return wxRect(centres[index].x - kHalfSize, centres[index].y - kHalfSize, kSize, kSize);
}

int CropRectItem::HitTest(const wxPoint& p) const
{
    if (!visible)
        return kMiss;
    // Handles are tried in order, so where squares overlap on a small rectangle the lower index
    // wins.
    for (int i = 0; i < kHandles; ++i)
        if (HandleRect(i).Contains(p))
            return i;
    return displayRect.Contains(p) ? kInside : kMiss;
}

bool CropRectItem::Fits(const wxRect& display) const
{
    // bounds is the display size at the origin, and the rectangle must fit whole within it.
    return display.width >= kSize && display.height >= kSize && wxRect(bounds).Contains(display);
}
