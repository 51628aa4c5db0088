// Keeps the computer and the display awake while the program runs: a logind inhibitor
// ("sleep:idle") on the system bus and a screen-saver inhibition on the session bus.
// A missing bus is logged and skipped; the program runs on without it.
#pragma once

#include <cstdint>

class KeepAwake {
public:
    KeepAwake() = default;
    ~KeepAwake() { Release(); }
    KeepAwake(const KeepAwake&) = delete;
    KeepAwake& operator=(const KeepAwake&) = delete;

    // True when at least one of the two requests was granted.
    bool Acquire();
    void Release();

    bool HoldsSleepLock() const { return m_sleepLock >= 0; }
    bool HoldsScreenSaver() const { return m_screenSaverCookie != 0; }

private:
    void InhibitSleep();
    void InhibitScreenSaver();

    int m_sleepLock = -1;  // logind keeps the inhibitor while this descriptor is open
    uint32_t m_screenSaverCookie = 0;
};
