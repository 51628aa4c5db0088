/*
 * Holds the two crop items over the preview and turns mouse events into Reactions. LeftDown picks
 * an item and handle and records every item's start rectangle. Motion applies one offset to both
 * items and keeps the result only if Accepts agrees, and LeftUp or Leave ends the drag. Item
 * rectangles are relative to the picture's place in the control, and each change is mapped back to
 * picture pixels through PreviewGeometry.
 */
#include "gui/capture/CropOverlay.h"

#include "gui/capture/PreviewGeometry.h"

void CropOverlay::SetView(const wxRect& image, const wxRect& display)
{
    imageRect = image;
    displayRect = display;
    for (CropRectItem& item : items) {
        // The item's bounds are the display size at the origin, since item rectangles are local to
        // displayRect.
        item.bounds = display.GetSize();
        PlaceDisplay(item);
    }
}

void CropOverlay::PlaceDisplay(CropRectItem& item) const
{
    item.displayRect = PreviewGeometry::ToDisplay(item.imageRect, imageRect, displayRect.GetSize());
}

void CropOverlay::SetItemRect(int index, const wxRect& image)
{
    if (index < 0 || index > 1)
        return;
    items[index].imageRect = image;
    PlaceDisplay(items[index]);
}

wxRect CropOverlay::GetItemRect(int index) const
{
    if (index < 0 || index > 1)
        return wxRect(wxPoint(-1, -1), wxPoint(-1, -1));
    return items[index].imageRect;
}

void CropOverlay::SetItemVisible(int index, bool visible)
{
    if (index == 0 || index == 1)
        items[index].visible = visible;
}

void CropOverlay::SetHighlight(int index, bool on)
{
    // Index 2 sets both items; any other index outside 0-1 changes nothing.
    for (int i = 0; i < 2; ++i)
        if (index == i || index == 2)
            items[i].highlighted = on;
}

void CropOverlay::SetEditing(bool on)
{
    editing = on;
    for (CropRectItem& item : items)
        item.handlesShown = on;
    // Leaving edit mode mid-drag ends the drag, so a later Motion moves nothing.
    if (!on)
        dragging = false;
}

CropOverlay::Reaction CropOverlay::LeftDown(const wxPoint& p)
{
    if (!editing)
        return {};
    const wxPoint local = Local(p);
    const int other = 1 - selected;
    // The selected item is tested first, so where the two overlap the selected one wins.
    int hit = items[selected].HitTest(local);
    if (hit == CropRectItem::kMiss) {
        hit = items[other].HitTest(local);
        if (hit == CropRectItem::kMiss)
            return {};
        selected = other;
    }
    handle = hit;
    downPoint = local;
    // Both items keep their start so that each drag step is measured from the press, not from the
    // last step.
    for (CropRectItem& item : items)
        item.dragStart = item.displayRect;
    dragging = true;
    return {true, false, wxCURSOR_ARROW};
}

bool CropOverlay::Accepts(const wxRect& a, const wxRect& b) const
{
    if (!items[0].Fits(a) || !items[1].Fits(b))
        return false;
    return !noOverlap || !a.Intersects(b);
}

CropOverlay::Reaction CropOverlay::Motion(const wxPoint& p)
{
    Reaction reaction;
    if (!editing || !dragging) {
        int hit = CropRectItem::kMiss;
        if (editing) {
            hit = items[selected].HitTest(Local(p));
            if (hit == CropRectItem::kMiss)
                hit = items[1 - selected].HitTest(Local(p));
        }
        if (hit != CropRectItem::kMiss) {
            reaction.setCursor = true;
            reaction.cursor = CropRectItem::CursorFor(hit);
            cursorChanged = true;
        } else if (cursorChanged) {
            reaction.setCursor = true;
            cursorChanged = false;
        }
        return reaction;
    }
    const wxPoint move = Local(p) - downPoint;
    const wxRect a = CropRectItem::Dragged(items[0].dragStart, handle, move.x, move.y);
    const wxRect b = CropRectItem::Dragged(items[1].dragStart, handle, move.x, move.y);
    // A move that would leave either item too small, outside the picture or (with noOverlap) on
    // the other is dropped whole, so neither item moves.
    if (!Accepts(a, b))
        return reaction;
    const wxRect* moved[2] = {&a, &b};
    for (int i = 0; i < 2; ++i) {
        items[i].displayRect = *moved[i];
        items[i].imageRect = PreviewGeometry::ToImage(*moved[i], imageRect, displayRect.GetSize());
    }
    reaction.repaint = true;
    return reaction;
}

CropOverlay::Reaction CropOverlay::LeftUp()
{
    if (!editing)
        return {};
    dragging = false;
    return {true, false, wxCURSOR_ARROW};
}

CropOverlay::Reaction CropOverlay::Leave()
{
    if (!editing)
        return {};
    dragging = false;
    return {true, false, wxCURSOR_ARROW};
}
