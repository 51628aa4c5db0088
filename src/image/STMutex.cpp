#include "image/STMutex.h"

void STMutex::Lock()
{
    m_mutex.lock();
}

void STMutex::Unlock()
{
    m_mutex.unlock();
}
