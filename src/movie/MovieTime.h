// The time arithmetic of the movie page: positions and lengths of a plan's frames at
// its frame rate, shown as "hh:mm:ss".
#pragma once

#include "plan/FilmSpeed.h"

#include <cstdint>

#include <wx/string.h>

class MovieTime {
public:
    // The plan's frame-rate choice: 0 is 18 frames per second, anything else 24.
    static int Fps(int frameRate) { return frameRate != 0 ? 24 : 18; }
    // Time of frame `index`: index x 1000 / fps.
    static int64_t CurrentMs(int index, int fps) { return CurrentMs(index, FilmSpeed::Fraction{fps, 1}); }
    static int64_t CurrentMs(int index, FilmSpeed::Fraction rate);
    // Length of a plan: (frameCounter x 1000 - 1000) / fps (the time of its last frame).
    static int64_t TotalMs(int frameCounter, int fps) { return TotalMs(frameCounter, FilmSpeed::Fraction{fps, 1}); }
    static int64_t TotalMs(int frameCounter, FilmSpeed::Fraction rate);
    // "%02d:%02d:%02d"; negative times show as zero.
    static wxString Format(int64_t milliseconds);
};
