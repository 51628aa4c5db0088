/*
 * Each member holds the queue's lock for its whole body, so the intake's pushes and the worker's
 * pops never interleave within a step.
 */
#include "capture/StillQueue.h"

#include <algorithm>

void StillQueue::Push(StillRecord record)
{
    std::lock_guard<std::mutex> hold(lock);
    records.push_back(std::move(record));
    peak = std::max(peak, records.size());
}

bool StillQueue::Pop(StillRecord& out)
{
    std::lock_guard<std::mutex> hold(lock);
    if (records.empty())
        return false;
    out = std::move(records.front());
    records.pop_front();
    return true;
}

void StillQueue::Clear()
{
    // The records are swapped out under the lock and destroyed only when this function returns,
    // after the lock is released, so freeing them never holds up Push or Pop.
    std::deque<StillRecord> dropped;
    {
        std::lock_guard<std::mutex> hold(lock);
        dropped.swap(records);
        peak = 0;
    }
}

size_t StillQueue::Size() const
{
    std::lock_guard<std::mutex> hold(lock);
    return records.size();
}

size_t StillQueue::PeakDepth() const
{
    std::lock_guard<std::mutex> hold(lock);
    return peak;
}

void StillQueue::ResetPeak()
{
    std::lock_guard<std::mutex> hold(lock);
    peak = records.size();
}
