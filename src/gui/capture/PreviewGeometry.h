// The preview's arithmetic: fitting a picture into the control, mapping points and
// rectangles between picture pixels and display pixels, the common size of the two crop
// rectangles, clipping into the picture and the "Adjust Frame" offset. No display needed.
#pragma once

#include "capture/CaptureGeometry.h"

#include <wx/gdicmn.h>

class PreviewGeometry {
public:
    // The area a picture of size picture takes in area, centred, keeping its proportions
    // (sizes truncated). Empty when either size is not positive.
    static wxRect Fit(const wxSize& picture, const wxSize& area);

    // Between picture and display pixels (display measured from the display rectangle's
    // corner), rounded to the nearest pixel with halves upwards; (0, 0) when any size is
    // not positive.
    static wxPoint ToDisplay(const wxPoint& p, const wxRect& image, const wxSize& display);
    static wxPoint ToImage(const wxPoint& p, const wxRect& image, const wxSize& display);
    // A rectangle by its first and last pixels.
    static wxRect ToDisplay(const wxRect& r, const wxRect& image, const wxSize& display);
    static wxRect ToImage(const wxRect& r, const wxRect& image, const wxSize& display);
    // The coarse mapping of the frame-in-place view: corners scaled with integer division.
    static wxRect ScaleToDisplay(const wxRect& r, const wxSize& image, const wxSize& display);

    // Gives both rectangles the larger width and height, the smaller one growing equally
    // on both sides; returns the common size.
    static wxSize MakeEqualSize(wxRect& a, wxRect& b);
    // A rectangle not wholly inside the picture becomes its intersection with it.
    static void ClipInto(wxRect& r, const wxSize& image);
    // The frame view's vertical shift in picture pixels: steps of 0.1 mm at dpi.
    static int AdjustOffset(int dpi, int steps);

    // What a capture run cuts: the margins of the two crop rectangles from the two search
    // rectangles (zero for a search rectangle never found), and the crop rectangles made
    // equal in size and clipped into the picture; the common size is the output size.
    static CaptureGeometry CaptureCrops(wxRect crop0, wxRect crop1, const wxRect& searchA, const wxRect& searchB,
                                        const wxSize& image);
};
