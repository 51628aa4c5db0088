#include "gui/movie/PlaybackClock.h"

#include <algorithm>
#include <limits>

void PlaybackClock::Start(int firstFrame, int fps, Clock::time_point now)
{
    m_first = firstFrame;
    m_fps = fps > 0 ? fps : 18;
    m_start = now;
}

int PlaybackClock::FrameAt(Clock::time_point now) const
{
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_start).count();
    if (elapsed <= 0)
        return m_first;
    const long long frames = elapsed * m_fps / 1000;
    return static_cast<int>(std::min<long long>(m_first + frames, std::numeric_limits<int>::max()));
}
