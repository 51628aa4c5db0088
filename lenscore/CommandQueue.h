// The process-wide first-in first-out queue of commands that the command thread sends,
// one entry per 20 ms, so that the program's buttons never wait for the device.
#pragma once

#include "QueuedCommand.h"

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

class CommandQueue {
public:
    static CommandQueue& Instance();

    void Push(const QueuedCommand& command);
    std::optional<QueuedCommand> TakeOldest();
    void Clear();
    size_t Size();

    // The queue operations of the controller; each returns at once.
    void QueueWrite(int32_t code, int32_t value);
    void QueuePairWrite(int32_t code, int32_t code2, uint32_t value);  // high half, then low half
    void QueueRead(int32_t code, CommandDoneCallback done);

private:
    std::mutex lock_;  // the queue lock: held only to add, take out or empty
    std::deque<QueuedCommand> entries_;
};
