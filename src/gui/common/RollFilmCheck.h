// Decides whether a roll of film is loaded before cleaning, from repeated reads of the
// film bit: absent once the bit has not read 1 for 400 ms, present when that has not
// happened within 800 ms. A failed read (-1) counts as no film. The calibration asks the
// same of the film sensor with longer limits.
#pragma once

#include <chrono>

class RollFilmCheck {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kFilmGone{400};
    static constexpr std::chrono::milliseconds kPatience{800};

    enum class Verdict { Pending, Absent, Present };

    explicit RollFilmCheck(Clock::time_point start, std::chrono::milliseconds filmGone = kFilmGone,
                           std::chrono::milliseconds patience = kPatience)
        : m_start(start), m_lastFilm(start), m_filmGone(filmGone), m_patience(patience)
    {
    }

    // One read of the film bit taken at `now`.
    Verdict Feed(int filmBit, Clock::time_point now);

private:
    Clock::time_point m_start;
    Clock::time_point m_lastFilm;
    std::chrono::milliseconds m_filmGone;
    std::chrono::milliseconds m_patience;
};
