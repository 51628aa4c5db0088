/*
 * Starts the single exposure worker and runs its loop. Each pass asks ExposureSettle what to do
 * with the changes taken from the host, then sends the exposure or requests a search.
 */
#include "gui/capture/BarThread.h"

#include "app/CrashReporter.h"

#include <atomic>

namespace {
std::atomic<bool> started{false};
}

bool BarThread::StartOnce(Host& host)
{
    // A second call only reports success.
    if (started.load())
        return true;
    auto* thread = new BarThread(host);
    // Listed before it runs, so closing always waits for it.
    host.WorkerStarted(thread);
    if (thread->Run() != wxTHREAD_NO_ERROR) {
        // The thread is unlisted again and deleted here, since a detached thread that never ran
        // cannot delete itself.
        host.WorkerEnded(thread);
        delete thread;
        return false;
    }
    started = true;
    return true;
}

BarThread::~BarThread()
{
    host.WorkerEnded(this);
}

wxThread::ExitCode BarThread::Entry()
{
    const bool registered = CrashReporter::IsInstalled() && CrashReporter::InstallToCurrentThread() == 0;
    while (!TestDestroy() && !host.Exiting()) {
        const bool pending = host.SearchPending();
        // While a search is pending the changes stay counted in the host, because the take zeroes
        // them.
        const int changes = pending ? 0 : host.TakeExposureChanges();
        const ExposureSettle::Action action = settle.Pass(pending, changes, ExposureSettle::Clock::now());
        if (action.send)
            host.SendExposure();
        if (action.requestSearch)
            host.RequestSearch();
        Sleep(kPassMs);
    }
    if (registered)
        CrashReporter::UninstallFromCurrentThread();
    return nullptr;
}
