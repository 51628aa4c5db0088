/*
 * Keeps the preview's play, pause and stop state, the current frame index and the rate, and uses a
 * PlaybackClock to turn time into frames. Every call that changes the index or the rate restarts
 * the clock from the current index, so later ticks count from there. Tick moves forward only and
 * ends playback after the last frame.
 */
#include "gui/movie/PreviewPlayback.h"

#include "movie/MovieTime.h"

#include <algorithm>

void PreviewPlayback::Reset(int frameCount)
{
    // A negative count is treated as no frames.
    m_count = std::max(frameCount, 0);
    m_index = 0;
    m_mode = Mode::kStopped;
}

void PreviewPlayback::SetFrameRate(int frameRate, TimePoint now)
{
    SetRate(FilmSpeed::Fraction{MovieTime::Fps(frameRate), 1}, now);
}

void PreviewPlayback::SetRate(FilmSpeed::Fraction rate, TimePoint now)
{
    m_rate = rate;
    // Restarting the clock from the current frame keeps a rate change from jumping to another
    // frame.
    m_clock.Start(m_index, m_rate, now);
}

bool PreviewPlayback::Play(TimePoint now)
{
    if (m_count <= 0)
        return false;
    // At or past the last frame, playback starts again from frame 0; with a single frame the index
    // is 0 either way.
    if (m_index >= LastFrame())
        m_index = 0;
    m_mode = Mode::kPlaying;
    m_clock.Start(m_index, m_rate, now);
    return true;
}

void PreviewPlayback::Pause()
{
    if (m_mode == Mode::kPlaying)
        m_mode = Mode::kPaused;
}

void PreviewPlayback::Stop()
{
    m_mode = Mode::kStopped;
    m_index = 0;
}

bool PreviewPlayback::Tick(TimePoint now)
{
    if (m_mode != Mode::kPlaying)
        return false;
    // The last frame was reached on an earlier tick and has been shown, so this tick stops
    // playback and returns to frame 0.
    if (m_index >= LastFrame()) {
        Stop();
        return false;
    }
    // The index never goes back and never passes the last frame: 500 ms after starting at frame 10
    // at 24 frames per second gives 10 + 12 = 22.
    m_index = std::clamp(m_clock.FrameAt(now), m_index, LastFrame());
    return true;
}

void PreviewPlayback::Seek(int index, TimePoint now)
{
    // With no frames the upper bound would be -1, below the lower bound, which std::clamp does not
    // allow; max(..., 0) keeps the range 0 to 0.
    m_index = std::clamp(index, 0, std::max(LastFrame(), 0));
    // The clock counts from the frame sought to, so playback goes on from there.
    m_clock.Start(m_index, m_rate, now);
}

wxString PreviewPlayback::CurrentText() const
{
    return MovieTime::Format(MovieTime::CurrentMs(m_index, m_rate));
}

wxString PreviewPlayback::TotalText() const
{
    return MovieTime::Format(MovieTime::TotalMs(m_count, m_rate));
}
