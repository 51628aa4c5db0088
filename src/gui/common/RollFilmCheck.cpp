/*
 * Each read of 1 refreshes the film time; a long gap gives Absent, otherwise enough elapsed
 * patience gives Present.
 */
#include "gui/common/RollFilmCheck.h"

RollFilmCheck::Verdict RollFilmCheck::Feed(int filmBit, Clock::time_point now)
{
    if (filmBit == 1)
        m_lastFilm = now;
    // Absence is tested first, so a gap past the film limit wins even after the patience has run
    // out.
    if (now - m_lastFilm > m_filmGone)
        return Verdict::Absent;
    if (now - m_start > m_patience)
        return Verdict::Present;
    return Verdict::Pending;
}
