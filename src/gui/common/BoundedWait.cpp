#include "gui/common/BoundedWait.h"

#include <thread>

bool BoundedWait::Until(const std::function<bool()>& done, std::chrono::milliseconds limit,
                        std::chrono::milliseconds interval, const Sleep& sleep)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::chrono::milliseconds waited{0};
    for (;;) {
        if (done())
            return true;
        // Both the clock and the sum of the pauses end the wait, so a slow attempt and a
        // sleep that returns at once are bounded alike.
        if (waited >= limit || std::chrono::steady_clock::now() >= deadline)
            return false;
        sleep(interval);
        waited += interval;
    }
}

void BoundedWait::RealSleep(std::chrono::milliseconds pause)
{
    std::this_thread::sleep_for(pause);
}
