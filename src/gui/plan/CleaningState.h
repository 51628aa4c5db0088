// The plan page's film cleaning, without the page: idle until started, then running
// until the transport reports idle, the digitizer goes away, or the time limit passes,
// so the page can never stay disabled for ever.
#pragma once

#include <chrono>

class CleaningState {
public:
    using Clock = std::chrono::steady_clock;
    // Far beyond a real cleaning run, short enough that nobody waits in vain.
    static constexpr std::chrono::minutes kTimeLimit{3};

    enum class Tick {
        Idle,      // nothing runs
        Running,   // cleaning goes on
        Finished,  // the transport stopped: cleaning is over
        TimedOut,  // no idle report within the limit: cleaning is given up
    };

    void Start(Clock::time_point now);
    // One timer tick; after Finished or TimedOut the state is idle again.
    Tick OnTick(bool transportIdle, Clock::time_point now);
    // The digitizer went away: true when cleaning was running (and is now over).
    bool Abort();
    bool Running() const { return m_running; }

private:
    bool m_running = false;
    Clock::time_point m_started{};
};
