/*
 * Workers are untyped pointers compared by address. Remove erases every entry equal to the
 * pointer, so a worker added twice leaves with one call.
 */
#include "gui/capture/WorkerList.h"

#include <algorithm>

void WorkerList::Add(const void* worker)
{
    std::lock_guard<std::mutex> hold(lock);
    workers.push_back(worker);
}

void WorkerList::Remove(const void* worker)
{
    std::lock_guard<std::mutex> hold(lock);
    workers.erase(std::remove(workers.begin(), workers.end(), worker), workers.end());
}

bool WorkerList::Empty() const
{
    std::lock_guard<std::mutex> hold(lock);
    return workers.empty();
}

bool WorkerList::Contains(const void* worker) const
{
    std::lock_guard<std::mutex> hold(lock);
    return std::find(workers.begin(), workers.end(), worker) != workers.end();
}
