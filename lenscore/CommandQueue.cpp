/*
 * Keeps one process-wide deque behind a mutex. The controller's queue helpers build a
 * QueuedCommand and push it, and the command thread takes entries out oldest first.
 */
#include "CommandQueue.h"

CommandQueue& CommandQueue::Instance()
{
    // A function-local static is built on first use, with initialisation the language makes
    // thread-safe, and every caller shares it.
    static CommandQueue queue;
    return queue;
}

void CommandQueue::Push(const QueuedCommand& command)
{
    std::lock_guard<std::mutex> lock(lock_);
    entries_.push_back(command);
}

std::optional<QueuedCommand> CommandQueue::TakeOldest()
{
    std::lock_guard<std::mutex> lock(lock_);
    if (entries_.empty())
        return std::nullopt;
    // The entry is copied out before pop_front, so the caller holds its own command once the lock
    // is released.
    QueuedCommand command = entries_.front();
    entries_.pop_front();
    return command;
}

void CommandQueue::Clear()
{
    std::lock_guard<std::mutex> lock(lock_);
    entries_.clear();
}

size_t CommandQueue::Size()
{
    std::lock_guard<std::mutex> lock(lock_);
    return entries_.size();
}

void CommandQueue::QueueWrite(int32_t code, int32_t value)
{
    QueuedCommand command;
    command.code = code;
    command.value = value;
    Push(command);
}

void CommandQueue::QueuePairWrite(int32_t code, int32_t code2, uint32_t value)
{
    QueuedCommand command;
    command.pair = 1;
    command.code = code;
    // Example: value 0x00050003 queues 5 for code and 3 for code2, and the thread sends code
    // first.
    command.value = static_cast<int32_t>(value >> 16);
    command.code2 = code2;
    command.value2 = static_cast<int32_t>(value & 0xFFFF);
    Push(command);
}

void CommandQueue::QueueRead(int32_t code, CommandDoneCallback done)
{
    QueuedCommand command;
    command.direction = QueuedCommand::kRead;
    command.code = code;
    command.done = done;
    Push(command);
}
