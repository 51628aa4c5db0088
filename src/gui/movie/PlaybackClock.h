// The clock of the movie page's playback: which frame is due at a moment. Frames follow
// the time since play started, so a late tick (slow disk, busy machine) skips frames
// instead of slowing the film down.
#pragma once

#include "plan/FilmSpeed.h"

#include <chrono>

class PlaybackClock {
public:
    using Clock = std::chrono::steady_clock;

    // The playback timer's period: 55 ms for the choice 0 (18 frames per second), else 41 ms.
    static int TimerMs(int frameRate) { return TimerMs(FilmSpeed::Fraction{frameRate == 0 ? 18 : 24, 1}); }
    // One frame's time, rounded down: 62 ms at 16, 60 at 16 2/3.
    static int TimerMs(FilmSpeed::Fraction rate);

    void Start(int firstFrame, int fps, Clock::time_point now) { Start(firstFrame, FilmSpeed::Fraction{fps, 1}, now); }
    void Start(int firstFrame, FilmSpeed::Fraction rate, Clock::time_point now);
    // firstFrame + the whole frames elapsed since Start.
    int FrameAt(Clock::time_point now) const;

private:
    int m_first = 0;
    FilmSpeed::Fraction m_rate;
    Clock::time_point m_start{};
};
