// A notify target that records every posted message, in order, from any thread.
#pragma once

#include "ILenscore.h"

#include <mutex>
#include <vector>

// Recorder whose Target can be handed to the library; it collects each posted message so tests can
// compare the sequence with ==.
class NotifyRecorder {
public:
    struct Message {
        uint32_t message;
        uintptr_t wParam;
        intptr_t lParam;
        bool operator==(const Message&) const = default;
    };

    // Packs the static Post function with this as its context, so the recorder must outlive every
    // target it hands out.
    LenscoreNotifyTarget Target() { return LenscoreNotifyTarget{&NotifyRecorder::Post, this}; }

    // Returns a copy made under the lock, so a caller can inspect it while other threads keep
    // posting.
    std::vector<Message> Messages()
    {
        std::lock_guard<std::mutex> lock(lock_);
        return messages_;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(lock_);
        messages_.clear();
    }

private:
    // Gets the recorder back from context and appends under the lock, so posts from several
    // threads land in one order.
    static void Post(void* context, uint32_t message, uintptr_t wParam, intptr_t lParam)
    {
        auto* self = static_cast<NotifyRecorder*>(context);
        std::lock_guard<std::mutex> lock(self->lock_);
        self->messages_.push_back(Message{message, wParam, lParam});
    }

    std::mutex lock_;
    std::vector<Message> messages_;
};
