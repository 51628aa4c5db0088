/*
 * Paints the preview into a device context in one of three views, taking every rectangle from the
 * CropOverlay. View 0 scales the whole picture into the display rectangle and draws both crop
 * rectangles over it. View 1 cuts the first crop rectangle out and fits it, keeping its
 * proportions. Any other view scales the whole picture and cuts the frame's scaled part out,
 * centred. Sizes come from PreviewGeometry, and the frame mark is drawn last, over the picture.
 */
#include "gui/capture/PreviewCanvas.h"

#include "gui/capture/CropOverlay.h"
#include "gui/capture/PreviewGeometry.h"

#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/image.h>

namespace {
wxRect Shifted(wxRect r, const wxPoint& by)
{
    r.Offset(by);
    return r;
}
}

void PreviewCanvas::Draw(wxDC& dc, const wxImage& source, CropOverlay& overlay, const Options& options)
{
    // Clearing first leaves black whatever the picture does not cover: the letterbox bands, or the
    // whole control when nothing can be drawn.
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    const wxRect display = overlay.DisplayRect();
    if (display.IsEmpty() || !source.IsOk())
        return;
    // View 0 stretches the picture to the display rectangle's own proportions, so the overlay's
    // display rectangles line up with it.
    if (options.view == 0) {
        dc.DrawBitmap(wxBitmap(source.Scale(display.width, display.height)), display.GetPosition());
        DrawOverlay(dc, overlay);
        if (options.debugAids) {
            // The band is in picture pixels; the coarse mapping measures from the display
            // rectangle's corner, hence the shift by its position below.
            const wxRect shown =
                PreviewGeometry::ScaleToDisplay(options.searchBand, source.GetSize(), display.GetSize());
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
            dc.SetPen(*wxBLACK_PEN);
            dc.DrawRectangle(Shifted(shown, display.GetPosition()));
        }
        return;
    }
    overlay.SetEditing(false);
    wxRect frame = overlay.GetItemRect(0);
    // The offset moves the frame down in picture rows before clipping; an offset of 4 turns a
    // frame at y 100 into one at y 104.
    frame.y += options.adjustOffset;
    wxRect drawn;
    if (options.view == 1) {
        // Only the frame is scaled, never the whole strip.
        wxImage cropped = source;
        PreviewGeometry::ClipInto(frame, source.GetSize());
        // When the frame clips to nothing or the first item has no picture width, the uncropped
        // picture is shown instead.
        if (frame.width > 0 && frame.height > 0 && overlay.Item(0).imageRect.width > 0)
            cropped = source.GetSubImage(frame);
        // For a 400x300 crop in an 800x400 display, 400*400 < 800*300, so the width is 400*400/300
        // = 533 and x = (800-533)/2 = 133.
        drawn = PreviewGeometry::Fit(cropped.GetSize(), display.GetSize());
        drawn.Offset(display.GetPosition());
        if (drawn.IsEmpty())
            return;
        dc.DrawBitmap(wxBitmap(cropped.Scale(drawn.width, drawn.height)), drawn.GetPosition());
    } else {
        // The whole picture is scaled once and the frame cut from it, so the frame keeps the
        // strip's scale instead of being enlarged.
        const wxImage scaled = source.Scale(display.width, display.height);
        wxRect part = PreviewGeometry::ScaleToDisplay(frame, source.GetSize(), display.GetSize());
        PreviewGeometry::ClipInto(part, scaled.GetSize());
        if (part.IsEmpty())
            return;
        // Centred in the display: a part 200 wide in a display 800 wide at x 10 starts at 10 + 300
        // = 310.
        drawn = wxRect(display.x + (display.width - part.width) / 2, display.y + (display.height - part.height) / 2,
                       part.width, part.height);
        dc.DrawBitmap(wxBitmap(scaled.GetSubImage(part)), drawn.GetPosition());
    }
    // drawn is the rectangle the picture really covers, so the mark outlines the frame as shown.
    DrawFrameMark(dc, overlay, drawn, options.searchPending);
}

// Not confirmed yet: red, or grey while the search is still pending.
void PreviewCanvas::DrawFrameMark(wxDC& dc, const CropOverlay& overlay, const wxRect& drawn, bool searchPending)
{
    if (!overlay.Item(0).highlighted)
        return;
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(wxPen(searchPending ? *wxLIGHT_GREY : *wxRED, 2));
    dc.DrawRectangle(drawn);
}

void PreviewCanvas::DrawOverlay(wxDC& dc, const CropOverlay& overlay)
{
    const wxPoint origin = overlay.DisplayRect().GetPosition();
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    // Item 0 is drawn green and item 1 yellow; either one is red while highlighted.
    for (int i = 0; i < 2; ++i) {
        const CropRectItem& item = overlay.Item(i);
        if (!item.visible || item.displayRect.width <= 0)
            continue;
        const wxColour colour = item.highlighted ? *wxRED : (i == 0 ? *wxGREEN : *wxYELLOW);
        dc.SetPen(wxPen(colour, 1, wxPENSTYLE_DOT));
        dc.DrawRectangle(Shifted(item.displayRect, origin));
        if (!item.handlesShown)
            continue;
        // The selected item's handles are filled and drawn with a two-pixel pen.
        const bool selected = overlay.Selected() == i;
        dc.SetPen(wxPen(colour, selected ? 2 : 1));
        dc.SetBrush(selected ? wxBrush(colour) : *wxTRANSPARENT_BRUSH);
        for (int h = 0; h < CropRectItem::kHandles; ++h)
            dc.DrawRectangle(Shifted(item.HandleRect(h), origin));
        // Reset so the next item's dotted outline is not drawn filled.
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
    }
}
