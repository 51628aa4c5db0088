// Scoped release of an STMutex that the creator has already locked:
//     mutex.Lock(); STAutoMutex hold(&mutex);
// The destructor unlocks on every exit from the block.
#pragma once

#include "image/STMutex.h"

class STAutoMutex {
public:
    explicit STAutoMutex(STMutex* mutex) : m_mutex(mutex) {}
    ~STAutoMutex()
    {
        if (m_mutex)
            m_mutex->Unlock();
    }
    STAutoMutex(const STAutoMutex&) = delete;
    STAutoMutex& operator=(const STAutoMutex&) = delete;

private:
    STMutex* m_mutex;
};
