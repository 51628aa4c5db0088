/*
 * Tracks whether film cleaning runs and when it started; the page's timer calls OnTick, which ends
 * the run on an idle report or once the time limit has passed.
 */
#include "gui/plan/CleaningState.h"

void CleaningState::Start(Clock::time_point now)
{
    m_running = true;
    m_started = now;
}

CleaningState::Tick CleaningState::OnTick(bool transportIdle, Clock::time_point now)
{
    if (!m_running)
        return Tick::Idle;
    // The idle report is checked before the time limit, so a tick that sees both reports Finished.
    if (transportIdle) {
        m_running = false;
        return Tick::Finished;
    }
    // Three minutes after Start, a tick without an idle report gives up the cleaning.
    if (now - m_started >= kTimeLimit) {
        m_running = false;
        return Tick::TimedOut;
    }
    return Tick::Running;
}

bool CleaningState::Abort()
{
    // Reports whether cleaning was running before clearing it, so the caller acts only on a real
    // interruption.
    const bool was = m_running;
    m_running = false;
    return was;
}
