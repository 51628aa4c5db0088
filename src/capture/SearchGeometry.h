// Pixel sizes of the film's features at a resolution, and the search band: a strip at
// the left edge of the still, around its vertical centre, that holds one sprocket hole.
#pragma once

#include "capture/SearchRect.h"

struct SearchGeometry {
    // The resolutions and search widths the search works at: the hole must fit the band
    // and its right edge the edge limits. The digitizer's calibration lies well inside;
    // anything outside is a damaged value, never a reel to search.
    static constexpr int kMinDpi = 4000;
    static constexpr int kMaxDpi = 8000;
    static constexpr double kMaxSearchWidthMm = 5.0;
    static bool Supports(int resolution, double searchWidthMm)
    {
        return resolution >= kMinDpi && resolution <= kMaxDpi && searchWidthMm > 0 &&
               searchWidthMm <= kMaxSearchWidthMm;
    }

    int format = 1;        // 1 Super 8, 2 Regular 8
    int dpi = 0;
    int holeLen = 0;       // along the film (vertical)
    int holeWid = 0;       // across the film
    int frameH = 0;
    int frameW = 0;
    int holeToFrameX = 0;  // hole centre to picture centre, horizontal
    int halfPitch = 0;     // hole centre to picture centre, vertical (Regular 8 only)
    int bandH = 0;
    int maxEdge = 0;       // the hole's right edge must lie in [minEdge, maxEdge]
    int minEdge = 0;
    int bandShift = 0;     // the retry moves the band by this much
    int searchW = 0;
    int bandTop = 0;
    SearchRect band;       // right = searchW, bottom = bandTop + bandH
    int offsetX = 0;
    int offsetY = 0;

    // False for a resolution or width outside what the search supports.
    bool Compute(int filmFormat, int imageHeight, double searchWidthMm, int resolution);
    // trunc(dpi * mm / 25.4)
    static int Pixels(int dpi, double mm);
};
