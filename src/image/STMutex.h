// A re-entrant mutex for guarding shared pictures: the thread that holds it may lock it
// again (a paint that arrives while the same thread combines a frame), and must unlock
// it as often as it locked it. Lock waits without limit.
#pragma once

#include <mutex>

class STMutex {
public:
    STMutex() = default;
    STMutex(const STMutex&) = delete;
    STMutex& operator=(const STMutex&) = delete;

    void Lock();
    // False, at once, when another thread holds it.
    bool TryLock();
    void Unlock();

private:
    std::recursive_mutex m_mutex;
};
