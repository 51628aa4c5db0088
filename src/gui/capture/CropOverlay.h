// The two crop rectangles over the preview and the mouse rules that move them: hit-test,
// both rectangles moved or resized together, each staying at least 9 pixels and inside
// the picture, and (in two-frame mode) off each other. Keeps picture and display pixels
// of each rectangle in step. GUI thread only; no display needed.
#pragma once

#include "gui/capture/CropRectItem.h"

#include <array>

class CropOverlay {
public:
    // What a mouse event asks of the control.
    struct Reaction {
        bool repaint = false;
        bool setCursor = false;
        wxStockCursor cursor = wxCURSOR_ARROW;
    };

    // The picture shown and where it lies in the control; both items follow.
    void SetView(const wxRect& image, const wxRect& display);
    const wxRect& ImageRect() const { return imageRect; }
    const wxRect& DisplayRect() const { return displayRect; }

    void SetItemRect(int index, const wxRect& image);  // other indexes are ignored
    wxRect GetItemRect(int index) const;                // (-1, -1) to (-1, -1) above 1
    void SetItemVisible(int index, bool visible);
    void SetHighlight(int index, bool on);  // 0, 1, or 2 for both
    // Dragging and the handles of both items, on in Ready only.
    void SetEditing(bool on);
    bool Editing() const { return editing; }
    void SetNoOverlap(bool on) { noOverlap = on; }
    const CropRectItem& Item(int index) const { return items[index & 1]; }
    int Selected() const { return selected; }
    bool Dragging() const { return dragging; }

    // Mouse points in control pixels.
    Reaction LeftDown(const wxPoint& p);
    Reaction LeftUp();
    Reaction Motion(const wxPoint& p);
    Reaction Leave();

private:
    wxPoint Local(const wxPoint& p) const { return p - displayRect.GetPosition(); }
    void PlaceDisplay(CropRectItem& item) const;
    bool Accepts(const wxRect& a, const wxRect& b) const;

    wxRect imageRect;
    wxRect displayRect;
    std::array<CropRectItem, 2> items;
    bool editing = false;
    bool noOverlap = true;
    int selected = 0;
    int handle = CropRectItem::kMiss;
    wxPoint downPoint;
    bool dragging = false;
    bool cursorChanged = false;
};
