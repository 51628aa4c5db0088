/*
 * Scales each sleep: with scale 0.01, Sleep(900) waits 9,000 microseconds, and any positive
 * request waits at least one microsecond.
 */
#include "LenscoreClock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {
std::atomic<double> g_scale{1.0};
}

void LenscoreClock::Sleep(int milliseconds)
{
    if (milliseconds <= 0)
        return;
    auto micros = static_cast<long long>(milliseconds * 1000.0 * g_scale.load());
    std::this_thread::sleep_for(std::chrono::microseconds(micros > 0 ? micros : 1));
}

// A zero or negative scale falls back to 1.0.
void LenscoreClock::SetScale(double scale) { g_scale.store(scale > 0 ? scale : 1.0); }

double LenscoreClock::Scale() { return g_scale.load(); }
