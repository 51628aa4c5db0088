// A cross-thread boolean with a lock of its own. Every read and write takes only this
// lock, for that single access, so no path ever holds two flag locks at once.
#pragma once

#include <mutex>

class LockedFlag {
public:
    explicit LockedFlag(bool initial = false) : value(initial) {}
    LockedFlag(const LockedFlag&) = delete;
    LockedFlag& operator=(const LockedFlag&) = delete;

    void Set(bool on)
    {
        std::lock_guard<std::mutex> hold(lock);
        value = on;
    }

    bool Get() const
    {
        std::lock_guard<std::mutex> hold(lock);
        return value;
    }

private:
    mutable std::mutex lock;
    bool value;
};
