/*
 * Runs the package hand-over on its own thread: Entry asks the lister for drives every kPollMs
 * until one round has served drives, copies the package to each with a PackageCopier, then idles
 * until Delete. The atomic stop flag is shared with the copier, which ends a running copy once it
 * is set, and the condition variable cuts the pause short.
 */
#include "update/UpdateThread.h"

#include "app/CrashReporter.h"
#include "update/RemovableVolumes.h"

#include <chrono>

UpdateThread::UpdateThread(std::string packagePath, DriveLister lister)
    : m_package(std::move(packagePath)),
      m_lister(lister ? std::move(lister) : DriveLister(&RemovableVolumes::ScannerDrivesOfThisSystem))
{
}

UpdateThread::~UpdateThread()
{
    Delete();
    Wait();
}

bool UpdateThread::Run()
{
    // A second Run while the thread is still joinable is refused.
    if (m_thread.joinable())
        return false;
    try {
        m_thread = std::thread(&UpdateThread::Entry, this);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void UpdateThread::Delete()
{
    {
        std::lock_guard<std::mutex> hold(m_wakeMutex);
        m_stop = true;
    }
    m_wake.notify_all();
}

void UpdateThread::Wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

void UpdateThread::Entry()
{
    // The crash handler is removed at the end only when installing it here succeeded.
    const bool registered = CrashReporter::IsInstalled() && CrashReporter::InstallToCurrentThread() == 0;
    while (!TestDestroy()) {
        if (!Finished())
            ServeDrives();
        std::unique_lock<std::mutex> hold(m_wakeMutex);
        // Delete sets the flag under this mutex, so its notification cannot fall between the
        // predicate check and the wait.
        m_wake.wait_for(hold, std::chrono::milliseconds(kPollMs), [this] { return TestDestroy(); });
    }
    if (registered)
        CrashReporter::UninstallFromCurrentThread();
}

void UpdateThread::ServeDrives()
{
    const std::vector<std::string> drives = m_lister();
    if (drives.empty())
        return;
    PackageCopier copier(m_package);
    copier.SetKeepGoing([this](uint64_t) { return !TestDestroy(); });
    if (m_freeSpace)
        copier.SetFreeSpace(m_freeSpace);
    for (const std::string& drive : drives) {
        m_last = copier.CopyTo(drive);
        // Each drive overwrites the result; the last one counts.
        m_copySucceeded = m_last.Succeeded() ? 1 : 0;
    }
    // Set even when every copy failed, so drives are served only once.
    m_finished = 1;
}
