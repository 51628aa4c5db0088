/*
 * Runs a routine on a fresh thread and joins it, returning false without running it if creation
 * fails or a test forced failure.
 */
#include "WorkerThread.h"

#include <atomic>
#include <system_error>
#include <thread>

namespace {
std::atomic<bool> g_failNext{false};
}

bool WorkerThread::RunAndWait(const std::function<void()>& routine)
{
    // exchange clears the flag, so each FailNextForTest call fails only one run.
    if (g_failNext.exchange(false))
        return false;
    try {
        std::thread worker(routine);
        worker.join();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

void WorkerThread::FailNextForTest() { g_failNext = true; }
