/*
 * Runs one background thread that takes the oldest queued command every 20 ms and sends it through
 * the property set given to Start. Standard entries go to Set or Get. Private entries go to the
 * read and write paths, which split pair entries into two exchanges 20 ms apart and report through
 * the entry's callback. g_run asks the loop to continue and g_alive tells Stop when it has ended.
 * Start and Stop are serialized by g_threadLock, and both empty the queue.
 */
#include "CommandThread.h"

#include "CommandQueue.h"
#include "LenscoreClock.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace {

constexpr int kServiceMs = 20;
constexpr int kPairGapMs = 20;
constexpr int kStopPollMs = 50;

std::atomic<bool> g_run{false};    // the thread keeps going while set
std::atomic<bool> g_alive{false};  // set by the thread while it runs
std::mutex g_threadLock;           // guards g_thread between Start and Stop
std::thread g_thread;

void Report(CommandDoneCallback done, int32_t outcome)
{
    if (done != nullptr)
        done(outcome);
}

}  // namespace

void CommandThread::Start(CameraPropertiesBase& properties)
{
    std::lock_guard<std::mutex> lock(g_threadLock);
    // A second Start while the thread runs returns at once and does not replace the properties the
    // thread uses.
    if (g_run.load())
        return;
    // Any earlier thread is joined before g_thread is reassigned, because assigning over a
    // joinable std::thread calls std::terminate.
    if (g_thread.joinable())
        g_thread.join();
    CommandQueue::Instance().Clear();
    g_run = true;
    g_thread = std::thread(&CommandThread::Loop, &properties);
}

void CommandThread::Stop()
{
    std::lock_guard<std::mutex> lock(g_threadLock);
    g_run = false;
    // A private exchange already in progress finishes first. ExecuteRead or ExecuteWrite then sees
    // run cleared and returns false without calling the callback.
    while (g_alive.load())
        LenscoreClock::Sleep(kStopPollMs);
    if (g_thread.joinable())
        g_thread.join();
    CommandQueue::Instance().Clear();
}

bool CommandThread::Running() { return g_run.load(); }

void CommandThread::Loop(CameraPropertiesBase* properties)
{
    g_alive = true;
    while (g_run.load()) {
        std::optional<QueuedCommand> command = CommandQueue::Instance().TakeOldest();
        if (command) {
            // Run is checked again after taking the entry, so a command taken just as Stop cleared
            // run is dropped unsent.
            if (!g_run.load() || !Execute(*properties, *command))
                break;
        }
        // The loop sleeps after every pass, whether or not it found an entry, so at most one entry
        // is served per 20 ms.
        LenscoreClock::Sleep(kServiceMs);
    }
    g_alive = false;
}

bool CommandThread::Execute(CameraPropertiesBase& properties, const QueuedCommand& command)
{
    if (command.target == QueuedCommand::kTargetStandard) {
        // Standard indices outside 0..4 are dropped. For standard entries the value read is
        // discarded and the callback is never called.
        if (command.code < 0 || command.code > 4)
            return true;
        int32_t value = command.value;
        if (command.direction == QueuedCommand::kWrite)
            properties.Set(command.code, value);
        else if (command.direction == QueuedCommand::kRead)
            properties.Get(command.code, &value);
        return true;
    }
    if (command.direction == QueuedCommand::kRead)
        return ExecuteRead(properties, command);
    if (command.direction == QueuedCommand::kWrite)
        return ExecuteWrite(properties, command);
    return true;
}

bool CommandThread::ExecuteRead(CameraPropertiesBase& properties, const QueuedCommand& command)
{
    int32_t first = 0;
    HRESULT hr = properties.PrivateCommand_Get(command.code, &first);
    if (!g_run.load())
        return false;
    int32_t outcome = first;
    if (command.pair && Succeeded(hr)) {
        LenscoreClock::Sleep(kPairGapMs);
        int32_t second = 0;
        hr = properties.PrivateCommand_Get(command.code2, &second);
        // Example: first 0x0012 and second 0x0034 give 0x00120034. Only the low 16 bits of each
        // read are kept.
        outcome = static_cast<int32_t>((static_cast<uint32_t>(first) & 0xFFFF) << 16 |
                                       (static_cast<uint32_t>(second) & 0xFFFF));
    }
    // -1 reports a failure of either read. A failed first read skips the second read.
    Report(command.done, Succeeded(hr) ? outcome : -1);
    return true;
}

bool CommandThread::ExecuteWrite(CameraPropertiesBase& properties, const QueuedCommand& command)
{
    HRESULT hr = properties.PrivateCommand_Set(command.code, command.value);
    if (!g_run.load())
        return false;
    if (command.pair && Succeeded(hr)) {
        LenscoreClock::Sleep(kPairGapMs);
        hr = properties.PrivateCommand_Set(command.code2, command.value2);
    }
    // Writes report 0 on success. A failed high half skips the low half and reports -1.
    Report(command.done, Succeeded(hr) ? 0 : -1);
    return true;
}
