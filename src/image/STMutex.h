// A plain, non-recursive mutex for guarding shared pictures. Lock waits without limit.
#pragma once

#include <mutex>

class STMutex {
public:
    STMutex() = default;
    STMutex(const STMutex&) = delete;
    STMutex& operator=(const STMutex&) = delete;

    void Lock();
    void Unlock();

private:
    std::mutex m_mutex;
};
