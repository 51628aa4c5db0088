// The play, pause and stop rules of the movie page without its controls: the preview
// index within the plan's frames, the playback clock and the two time labels. The page
// turns the answers into enabled controls, the slider and repaints.
#pragma once

#include "gui/movie/PlaybackClock.h"

#include <wx/string.h>

class PreviewPlayback {
public:
    enum class Mode { kStopped, kPlaying, kPaused };
    using TimePoint = PlaybackClock::Clock::time_point;

    // A new list of frameCount frames: index 0, stopped.
    void Reset(int frameCount);
    // The plan's choice: 0 is 18 frames per second, else 24. Takes effect at once.
    void SetFrameRate(int frameRate, TimePoint now);
    // The film's speed, which the preview plays at. Takes effect at once.
    void SetRate(FilmSpeed::Fraction rate, TimePoint now);

    // False, and nothing changes, without frames. Play at the last frame starts again at 0.
    bool Play(TimePoint now);
    void Pause();
    // Back to frame 0.
    void Stop();
    // A playback tick: moves to the frame due now (never past the last one). Once the last
    // frame has had its tick, playback stops at 0 and the answer is false.
    bool Tick(TimePoint now);
    // The slider moved: the index follows it (kept within the frames).
    void Seek(int index, TimePoint now);

    Mode State() const { return m_mode; }
    int Index() const { return m_index; }
    int FrameCount() const { return m_count; }
    FilmSpeed::Fraction Rate() const { return m_rate; }
    int TimerMs() const { return PlaybackClock::TimerMs(m_rate); }
    // "hh:mm:ss" of the preview index and of the last frame.
    wxString CurrentText() const;
    wxString TotalText() const;

private:
    int LastFrame() const { return m_count - 1; }

    PlaybackClock m_clock;
    Mode m_mode = Mode::kStopped;
    int m_count = 0;
    int m_index = 0;
    FilmSpeed::Fraction m_rate;
};
