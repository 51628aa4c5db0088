/*
 * Moves the library's notifications onto the command's thread. target routes each notification to
 * the static Post, which only queues it, and Dispatch later hands each queued message to its
 * handler. Only device loss changes any state.
 */
#include "cli/CliNotifySink.h"

#include "capture/StatusFlags.h"

CliNotifySink::CliNotifySink() : target{&CliNotifySink::Post, this} {}

void CliNotifySink::Post(void* context, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    auto* self = static_cast<CliNotifySink*>(context);
    std::lock_guard<std::mutex> hold(self->lock);
    self->messages.push_back({message, wParam, lParam});
}

int CliNotifySink::Dispatch()
{
    std::deque<Message> pending;
    {
        std::lock_guard<std::mutex> hold(lock);
        // Swapping the whole queue out keeps the lock short: the handlers run without it, and
        // messages posted in the meantime wait for the next Dispatch.
        pending.swap(messages);
    }
    for (const Message& message : pending) {
        switch (message.id) {
        case MSG_DEVICE_LOST:
            OnDeviceLost();
            break;
        case MSG_GRAPH_CLOSED:
            OnGraphClosed();
            break;
        case MSG_CAPTURE_STEP:
            OnCaptureStep(static_cast<int32_t>(message.lParam));
            break;
        case MSG_CAPTURE_DONE:
            OnCaptureDone(message.wParam != 0, static_cast<int32_t>(message.lParam));
            break;
        default:
            break;
        }
    }
    return static_cast<int>(pending.size());
}

void CliNotifySink::OnDeviceLost()
{
    deviceLost = true;
    Global::DeviceLostFlag.Set(true);
}
