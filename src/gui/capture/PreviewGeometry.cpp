/*
 * Integer arithmetic on wx rectangles for the preview. Point mappings scale by span minus one, so
 * the first and last pixels of one span land on the first and last pixels of the other. Rectangle
 * mappings map the first and last pixels and rebuild the size from them. CaptureCrops runs its
 * steps in a fixed order: margins first, then the common size, then clipping, so the output size
 * can exceed the clipped rectangles.
 */
#include "gui/capture/PreviewGeometry.h"

#include <cmath>

namespace {
int RoundHalfUp(double v)
{
    // Floor of v + 0.5 rounds halves upwards for negative values too: -2.5 becomes -2.
    return static_cast<int>(std::floor(v + 0.5));
}

bool Usable(const wxRect& image, const wxSize& display)
{
    return image.width > 0 && image.height > 0 && display.x > 0 && display.y > 0;
}

// One coordinate from a span of from pixels onto a span of to pixels.
int Scale(int v, int from, int to)
{
    // A span of one pixel has only one position, and from - 1 would be zero below.
    if (from <= 1)
        return 0;
    // From 1000 to 500: 999 maps to 999*499/999 = 499, and 2 maps to 0.999, rounded to 1.
    return RoundHalfUp(static_cast<double>(v) * (to - 1) / (from - 1));
}

wxRect FromCorners(const wxPoint& first, const wxPoint& last)
{
    // Both corners are inclusive, so a rectangle from 10 to 19 is 10 wide.
    return wxRect(first.x, first.y, last.x - first.x + 1, last.y - first.y + 1);
}

wxPoint LastPixel(const wxRect& r)
{
    return wxPoint(r.x + r.width - 1, r.y + r.height - 1);
}

CropMargins MarginsOf(const wxRect& crop, const wxRect& search)
{
    // A search rectangle at (-1, -1) counts as never found and gives zero margins.
    if (search.x == -1 && search.y == -1)
        return CropMargins();
    const wxPoint cropLast = LastPixel(crop);
    const wxPoint searchLast = LastPixel(search);
    // A crop spanning 110..509 in a search spanning 100..499 gives a left margin of 10 and a right
    // margin of 10.
    return CropMargins{crop.x - search.x, crop.y - search.y, cropLast.x - searchLast.x, cropLast.y - searchLast.y};
}

// The narrower span takes the wider one's length, moving back by half the difference.
void Widen(int& pos, int& len, int& otherPos, int& otherLen)
{
    if (len == otherLen)
        return;
    if (len < otherLen) {
        // The difference is halved with truncation: 401 against 410 moves pos back by 4, leaving
        // the odd pixel on the far side.
        pos -= (otherLen - len) / 2;
        len = otherLen;
    } else {
        otherPos -= (len - otherLen) / 2;
        otherLen = len;
    }
}
}

wxRect PreviewGeometry::Fit(const wxSize& picture, const wxSize& area)
{
    if (picture.x <= 0 || picture.y <= 0 || area.x <= 0 || area.y <= 0)
        return wxRect();
    const long long pw = picture.x, ph = picture.y, aw = area.x, ah = area.y;
    // Proportions are compared by cross-multiplying in 64 bits, which avoids fractions and
    // overflow; a relatively narrower picture takes the full height.
    if (pw * ah < aw * ph) {
        const int width = static_cast<int>(pw * ah / ph);
        return wxRect((area.x - width) / 2, 0, width, area.y);
    }
    const int height = static_cast<int>(ph * aw / pw);
    return wxRect(0, (area.y - height) / 2, area.x, height);
}

wxPoint PreviewGeometry::ToDisplay(const wxPoint& p, const wxRect& image, const wxSize& display)
{
    if (!Usable(image, display))
        return wxPoint(0, 0);
    return wxPoint(Scale(p.x - image.x, image.width, display.x), Scale(p.y - image.y, image.height, display.y));
}

wxPoint PreviewGeometry::ToImage(const wxPoint& p, const wxRect& image, const wxSize& display)
{
    if (!Usable(image, display))
        return wxPoint(0, 0);
    return wxPoint(Scale(p.x, display.x, image.width) + image.x, Scale(p.y, display.y, image.height) + image.y);
}

wxRect PreviewGeometry::ToDisplay(const wxRect& r, const wxRect& image, const wxSize& display)
{
    return FromCorners(ToDisplay(r.GetPosition(), image, display), ToDisplay(LastPixel(r), image, display));
}

wxRect PreviewGeometry::ToImage(const wxRect& r, const wxRect& image, const wxSize& display)
{
    return FromCorners(ToImage(r.GetPosition(), image, display), ToImage(LastPixel(r), image, display));
}

wxRect PreviewGeometry::ScaleToDisplay(const wxRect& r, const wxSize& image, const wxSize& display)
{
    // A side of one pixel would divide by zero in the lambda.
    if (image.x <= 1 || image.y <= 1 || display.x <= 0 || display.y <= 0)
        return wxRect();
    const wxPoint last = LastPixel(r);
    const auto scale = [](int v, int to, int from) {
        // Truncates where ToDisplay rounds: with an image 1000 wide and a display 500 wide, 3 maps
        // to 3*499/999 = 1.
        return static_cast<int>(static_cast<long long>(v) * (to - 1) / (from - 1));
    };
    return FromCorners(wxPoint(scale(r.x, display.x, image.x), scale(r.y, display.y, image.y)),
                       wxPoint(scale(last.x, display.x, image.x), scale(last.y, display.y, image.y)));
}

wxSize PreviewGeometry::MakeEqualSize(wxRect& a, wxRect& b)
{
    // Widen moves the positions as well, so both rectangles stay centred on where they were.
    Widen(a.x, a.width, b.x, b.width);
    Widen(a.y, a.height, b.y, b.height);
    return wxSize(a.width, a.height);
}

void PreviewGeometry::ClipInto(wxRect& r, const wxSize& image)
{
    const wxRect whole(image);
    // A rectangle wholly inside is left untouched; only one that crosses the picture's edge
    // changes.
    if (!whole.Contains(r))
        r.Intersect(whole);
}

int PreviewGeometry::AdjustOffset(int dpi, int steps)
{
    // dpi / 25.4 is pixels per millimetre; at 2400 dpi, 3 steps give 94.49 * 0.3 = 28.35,
    // truncated to 28.
    return static_cast<int>(dpi / 25.4 * 0.1 * steps);
}

CaptureGeometry PreviewGeometry::CaptureCrops(wxRect crop0, wxRect crop1, const wxRect& searchA, const wxRect& searchB,
                                              const wxSize& image)
{
    CaptureGeometry geometry;
    // Margins are measured on the rectangles as given, before widening.
    geometry.marginsA = MarginsOf(crop0, searchA);
    geometry.marginsB = MarginsOf(crop1, searchB);
    // The common size is taken before clipping, so the clipped rectangles can be smaller than it.
    geometry.outputSize = MakeEqualSize(crop0, crop1);
    ClipInto(crop0, image);
    ClipInto(crop1, image);
    geometry.cropA = crop0;
    geometry.cropB = crop1;
    return geometry;
}
