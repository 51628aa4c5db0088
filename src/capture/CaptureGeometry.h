// The crop geometry a capture worker takes from its owner once, when it starts.
#pragma once

#include <wx/gdicmn.h>

struct CropMargins {
    int dx = 0;  // moves the top-left corner
    int dy = 0;
    int dw = 0;  // moves the bottom-right corner (the output size overrides it)
    int dh = 0;
};

struct CaptureGeometry {
    CropMargins marginsA;          // first picture of a still
    CropMargins marginsB;          // second picture (two pictures per still)
    wxSize outputSize{1182, 868};  // every saved picture
    wxRect cropA{400, 110, 1182, 868};
    wxRect cropB{400, 1198, 1182, 868};
    int adjustFrame = 0;           // the "Adjust Frame" slider, added to the top with "/Debug/Display"
};
