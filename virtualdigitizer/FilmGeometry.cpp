#include "FilmGeometry.h"

#include <algorithm>

namespace {

int Px(int32_t dpi, double mm)
{
    return int(dpi * mm / 25.4);
}

}  // namespace

FilmGeometry FilmGeometry::For(int kind, int32_t dpi)
{
    dpi = std::clamp<int32_t>(dpi, 2000, 8000);
    const bool regular8 = kind == 7;
    FilmGeometry g;
    g.pitch = Px(dpi, regular8 ? 3.81 : 4.234);
    g.holeLength = Px(dpi, regular8 ? 1.27 : 1.143);
    g.holeWidth = Px(dpi, regular8 ? 1.83 : 0.914);
    // Regular 8 holes sit on the frame line, half a pitch past the picture centre.
    g.holeOffset = regular8 ? Px(dpi, 1.905) : 0;
    g.pictureLength = Px(dpi, regular8 ? 3.28 : 4.01);
    g.pictureWidth = Px(dpi, regular8 ? 4.37 : 5.46);
    // The gate's measured width, less 4.1 %, is 7.2 mm: the calibration reads the
    // resolution back from it.
    g.gateLeft = 60;
    g.gateRight = g.gateLeft + int(dpi * 7.2 / 25.4 / 0.959 + 0.5);
    g.filmEdge = g.gateLeft + Px(dpi, 0.24);
    g.holeLeft = g.filmEdge + Px(dpi, regular8 ? 0.4 : 0.51);
    int holeCentre = g.holeLeft + g.holeWidth / 2;
    g.pictureLeft = holeCentre + Px(dpi, regular8 ? 3.375 : 3.413) - g.pictureWidth / 2;
    return g;
}
