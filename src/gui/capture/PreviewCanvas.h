// Draws one preview picture as the film capture page shows it: the strip with the two crop
// rectangles and their handles (view 0), the cropped frame fitted into the display
// (view 1, the default), or the frame cut from the strip in place (any other view); in the
// frame views a red frame (grey while a search is pending) marks a frame not yet confirmed.
#pragma once

#include <wx/gdicmn.h>

class CropOverlay;
class wxDC;
class wxImage;

class PreviewCanvas {
public:
    struct Options {
        int view = 1;              // "/Debug/Display"
        int adjustOffset = 0;      // picture rows the frame views move down
        bool searchPending = false;
        bool debugAids = false;    // the search band over the strip
        wxRect searchBand;         // picture pixels
    };

    // dc covers the control; the overlay holds the picture and display rectangles.
    static void Draw(wxDC& dc, const wxImage& source, CropOverlay& overlay, const Options& options);

private:
    static void DrawOverlay(wxDC& dc, const CropOverlay& overlay);
    static void DrawFrameMark(wxDC& dc, const CropOverlay& overlay, const wxRect& drawn, bool searchPending);
};
