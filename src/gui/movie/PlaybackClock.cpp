/*
 * Works out which frame of the preview is due at a given moment from the frame playback started
 * at, a rate given as a fraction of frames per second, and the start time. The timer period is one
 * frame's time.
 */
#include "gui/movie/PlaybackClock.h"

#include <algorithm>
#include <limits>

int PlaybackClock::TimerMs(FilmSpeed::Fraction rate)
{
    // 1000 * den / num in whole milliseconds: 24/1 gives 41, and 50/3 (16 2/3) gives 3000 / 50 =
    // 60. A rate with a non-positive part gives 55.
    return rate.num > 0 && rate.den > 0 ? 1000 * rate.den / rate.num : 55;
}

void PlaybackClock::Start(int firstFrame, FilmSpeed::Fraction rate, Clock::time_point now)
{
    m_first = firstFrame;
    // A rate with a zero or negative part is not kept; the default Fraction is stored instead.
    m_rate = rate.num > 0 && rate.den > 0 ? rate : FilmSpeed::Fraction{};
    m_start = now;
}

int PlaybackClock::FrameAt(Clock::time_point now) const
{
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_start).count();
    // A moment at or before the start, for example a timer that fired early, stays on the first
    // frame.
    if (elapsed <= 0)
        return m_first;
    // Whole frames, rounded down: 1500 ms at 24/1 gives 1500 * 24 / 1000 = 36.
    const long long frames = elapsed * m_rate.num / (1000LL * m_rate.den);
    // The sum is limited to int's largest value, so a very long run cannot overflow the returned
    // int.
    return static_cast<int>(std::min<long long>(m_first + frames, std::numeric_limits<int>::max()));
}
