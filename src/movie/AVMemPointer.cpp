/*
 * Allocates at least one byte, so a zero capacity still gives a non-null Data.
 */
#include "movie/AVMemPointer.h"

AVMemPointer::AVMemPointer(int32_t capacity)
{
    if (capacity >= 0) {
        m_data.reset(new uint8_t[capacity > 0 ? capacity : 1]);
        m_capacity = capacity;
    }
}

void AVMemPointer::Reserve(int32_t n)
{
    if (n < m_capacity || n < 0)
        return;
    // Frees the old block first, so only one block is held at a time.
    m_data.reset();
    m_data.reset(new uint8_t[n > 0 ? n : 1]);
    m_capacity = n;
}
