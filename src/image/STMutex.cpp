/*
 * Forwards each call to the std::recursive_mutex member unchanged.
 */
#include "image/STMutex.h"

void STMutex::Lock()
{
    m_mutex.lock();
}

bool STMutex::TryLock()
{
    return m_mutex.try_lock();
}

void STMutex::Unlock()
{
    m_mutex.unlock();
}
