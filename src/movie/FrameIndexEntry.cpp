/*
 * Turns an entry's key-frame byte into its idx1 flags word.
 */
#include "movie/FrameIndexEntry.h"

uint32_t FrameIndexEntry::IndexFlags() const
{
    return keyframe ? 0x10u : 0u;
}
