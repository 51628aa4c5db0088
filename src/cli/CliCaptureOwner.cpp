/*
 * Hands the worker's events to the command's thread through a locked queue: PostCaptureEvent
 * appends a code and wakes one waiter, and NextEvent takes codes oldest first or gives up after
 * the timeout.
 */
#include "cli/CliCaptureOwner.h"

void CliCaptureOwner::PostCaptureEvent(int code)
{
    {
        std::lock_guard<std::mutex> hold(lock);
        events.push_back(code);
    }
    arrived.notify_one();
}

bool CliCaptureOwner::NextEvent(int& code, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> hold(lock);
    if (!arrived.wait_for(hold, timeout, [this] { return !events.empty(); }))
        return false;
    code = events.front();
    events.pop_front();
    return true;
}
