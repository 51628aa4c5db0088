// Polls a condition at a fixed interval until it holds or a time limit passes, so a
// digitizer that never answers cannot freeze the start of the program.
#pragma once

#include <chrono>
#include <functional>

class BoundedWait {
public:
    using Sleep = std::function<void(std::chrono::milliseconds)>;

    // True as soon as `done` returns true; false when it still fails at the limit. `done`
    // is asked at least once. The sleep is a parameter so tests need not wait.
    static bool Until(const std::function<bool()>& done, std::chrono::milliseconds limit,
                      std::chrono::milliseconds interval, const Sleep& sleep = RealSleep);
    static void RealSleep(std::chrono::milliseconds pause);
};
