// The command line's receiver of the library's notifications. The console has no event
// loop: post() only queues the message (it may come from any library thread), and the
// command's own loop calls Dispatch() to handle them in posting order.
#pragma once

#include "app/LenscoreEventSink.h"

#include <cstdint>
#include <deque>
#include <mutex>

class CliNotifySink : public LenscoreEventSink {
public:
    CliNotifySink();

    const LenscoreNotifyTarget* NotifyTarget() const override { return &target; }
    // Handles every queued message on the calling thread; returns how many there were.
    int Dispatch();

    void OnDeviceLost() override;
    void OnGraphClosed() override {}
    void OnCaptureStep(int32_t) override {}
    void OnCaptureDone(bool, int32_t) override {}

    bool DeviceLost() const { return deviceLost; }

private:
    struct Message {
        uint32_t id;
        uintptr_t wParam;
        intptr_t lParam;
    };
    static void Post(void* context, uint32_t message, uintptr_t wParam, intptr_t lParam);

    LenscoreNotifyTarget target;
    std::mutex lock;
    std::deque<Message> messages;  // guarded by lock
    bool deviceLost = false;       // the command's thread only
};
