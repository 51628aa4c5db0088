// The shading correction and white balance owed to one picture, applied area by area as
// the pixels are needed. Every pixel is corrected once, with the parameters taken when the
// picture arrived, and the corrections work pixel by pixel, so each pixel comes out as if
// the whole picture had been corrected at once. Usable from several threads: an area may
// be read once Cover() for it has returned.
#pragma once

#include "capture/ImageOps.h"
#include "capture/ShadingParams.h"

#include <mutex>
#include <vector>

#include <wx/gdicmn.h>
#include <wx/image.h>

class PendingAdjustment {
public:
    struct Corrections {
        ShadingParams shading;  // its table applies when shade is set
        ImageOps::ColourMatrix gains{};
        bool shade = false;
        bool balance = false;
    };

    // Keeps the picture's pixels alive (wxImage shares them) and writes them in place.
    PendingAdjustment(const wxImage& picture, const Corrections& corrections);

    // Corrects what is still owed inside area, clipped to the picture.
    void Cover(const wxRect& area);
    void CoverAll();
    // The share of the picture corrected so far, 0 .. 1.
    double CoveredShare() const;

private:
    void CorrectRun(int x0, int y0, int x1, int y1);

    mutable std::mutex lock;  // guards done and the pixels' correction
    const wxImage picture;
    const Corrections corrections;
    const int tilesAcross;
    const int tilesDown;
    std::vector<bool> done;  // per tile, row by row
    int doneCount = 0;
};
