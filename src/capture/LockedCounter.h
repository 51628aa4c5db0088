// A cross-thread integer with a lock of its own (the failed and off-position search
// counts shown on the panel's debug page).
#pragma once

#include <mutex>

class LockedCounter {
public:
    void Increment()
    {
        std::lock_guard<std::mutex> hold(lock);
        ++value;
    }
    void Set(int v)
    {
        std::lock_guard<std::mutex> hold(lock);
        value = v;
    }
    int Get() const
    {
        std::lock_guard<std::mutex> hold(lock);
        return value;
    }

private:
    mutable std::mutex lock;
    int value = 0;
};
