/*
 * Turns the film format's millimetre sizes into pixels at a resolution and places the search band
 * at the left edge, around the still's vertical centre.
 */
#include "capture/SearchGeometry.h"

namespace {

struct FormatConstants {
    double holeLen, holeWid, frameH, frameW, holeToFrameX, halfPitch;  // millimetres
    int bandH, maxEdge, minEdge, extraWidth, bandShift;                 // pixels
};

constexpr FormatConstants kSuper8{1.143, 0.914, 4.01, 5.46, 3.413, 0.0, 660, 700, 200, 100, 330};
constexpr FormatConstants kRegular8{1.27, 1.83, 3.28, 4.37, 3.375, 1.905, 620, 900, 200, 250, 310};

}  // namespace

int SearchGeometry::Pixels(int resolution, double mm)
{
    // Truncates: at 4000 dpi, 0.914 mm gives 143.9, so 143.
    return static_cast<int>(resolution * mm / 25.4);
}

bool SearchGeometry::Compute(int filmFormat, int imageHeight, double searchWidthMm, int resolution)
{
    if (!Supports(resolution, searchWidthMm))
        return false;
    // Any format other than 2 is treated as Super 8.
    const FormatConstants& c = filmFormat == 2 ? kRegular8 : kSuper8;
    format = filmFormat == 2 ? 2 : 1;
    dpi = resolution;
    holeLen = Pixels(dpi, c.holeLen);
    holeWid = Pixels(dpi, c.holeWid);
    frameH = Pixels(dpi, c.frameH);
    frameW = Pixels(dpi, c.frameW);
    holeToFrameX = Pixels(dpi, c.holeToFrameX);
    halfPitch = Pixels(dpi, c.halfPitch);
    bandH = c.bandH;
    maxEdge = c.maxEdge;
    minEdge = c.minEdge;
    bandShift = c.bandShift;
    // At 4000 dpi with 1.5 mm: 143 + 236 + 100 = 479 pixels.
    searchW = holeWid + Pixels(dpi, searchWidthMm) + c.extraWidth;
    // For a still 3000 high, Super 8 starts the band at 1170; Regular 8 at 4000 dpi, with
    // halfPitch 300, starts it at 1490.
    bandTop = format == 2 ? imageHeight / 2 + halfPitch - 310 : imageHeight / 2 - 330;
    band = SearchRect{0, bandTop, searchW, bandTop + bandH};
    offsetX = 0;
    offsetY = bandTop;
    return true;
}
