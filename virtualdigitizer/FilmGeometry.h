// Where things lie on the sensor, in pixels of the full 2176 x 1944 frame at a given
// resolution. "Across" runs along a frame column from the bottom row up (after the
// program's quarter turn clockwise: left to right); "along" is the film's length
// (after the turn: top to bottom), with the gate centre at along position 1088.
#pragma once

#include <cstdint>

struct FilmGeometry {
    static constexpr int kFullWidth = 2176;
    static constexpr int kFullHeight = 1944;
    static constexpr int kCentre = kFullWidth / 2;

    int pitch = 0;           // hole to hole along the film
    int holeLength = 0;      // along
    int holeWidth = 0;       // across
    int holeOffset = 0;      // hole centre minus picture centre, along
    int pictureLength = 0;   // along
    int pictureWidth = 0;    // across
    // Across positions from the frame's bottom row.
    int gateLeft = 0;        // first lit column of the gate opening
    int gateRight = 0;       // first masked column after it
    int filmEdge = 0;
    int holeLeft = 0;
    int pictureLeft = 0;

    // kind 7 is Regular 8, anything else Super 8. dpi is clamped to a sane range.
    static FilmGeometry For(int kind, int32_t dpi);
    // Along position of the hole centre when the film stands on position.
    int HoleCentreAlong() const { return kCentre + holeOffset; }
};
