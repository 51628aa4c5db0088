// What one picture is still owed, done area by area as its pixels are needed: for a
// captured still its pixels themselves (the quarter turn of the frame), and the shading
// correction and white balance. Every pixel is turned and corrected once, with the
// parameters taken when the picture arrived, and both work pixel by pixel, so each pixel
// comes out as if the whole picture had been done at once. Usable from several threads:
// an area may be read once Cover() for it has returned.
#pragma once

#include "capture/FrameTurn.h"
#include "capture/ImageOps.h"
#include "capture/ShadingParams.h"

#include <memory>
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
    // Owes all of picture's pixels, turned from frame (see FrameTurn; the picture is height
    // x width), and no corrections yet.
    PendingAdjustment(const wxImage& picture, const uint8_t* frame, int width, int height);

    // Owes the corrections as well; only while no one else has the picture.
    void Owe(const Corrections& wanted);

    // Corrects what is still owed inside area, clipped to the picture.
    void Cover(const wxRect& area);
    void CoverAll();
    // The share of the picture corrected so far, 0 .. 1.
    double CoveredShare() const;

private:
    void CorrectRun(int x0, int y0, int x1, int y1);

    mutable std::mutex lock;  // guards done and the pixels' correction
    const wxImage picture;
    Corrections corrections;
    std::unique_ptr<FrameTurn> turn;  // while pixels are owed
    const int tilesAcross;
    const int tilesDown;
    std::vector<bool> done;  // per tile, row by row
    int doneCount = 0;
};
