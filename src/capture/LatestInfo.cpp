/*
 * Store overwrites the single record and marks it new; TakeNew hands each stored record out once,
 * while Peek reads it without clearing the mark.
 */
#include "capture/LatestInfo.h"

void LatestInfo::Store(const FrameInfo& newest)
{
    std::lock_guard<std::mutex> hold(lock);
    info = newest;
    fresh = true;
}

bool LatestInfo::TakeNew(FrameInfo& out)
{
    std::lock_guard<std::mutex> hold(lock);
    if (!fresh)
        return false;
    out = info;
    fresh = false;
    return true;
}

FrameInfo LatestInfo::Peek() const
{
    std::lock_guard<std::mutex> hold(lock);
    return info;
}
