// The update worker: every 50 ms, until the package has been handed over, it looks for the
// scanner's drives and copies the package onto each one it finds (several marked drives
// each receive it; the last result counts). It runs until asked to stop, and a stop also
// ends a copy that is under way. Joinable; the destructor stops and waits.
#pragma once

#include "update/PackageCopier.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class UpdateThread {
public:
    using DriveLister = std::function<std::vector<std::string>()>;
    static constexpr int kPollMs = 50;

    // lister: the drive roots to serve; by default this system's scanner drives.
    explicit UpdateThread(std::string packagePath, DriveLister lister = DriveLister());
    ~UpdateThread();
    UpdateThread(const UpdateThread&) = delete;
    UpdateThread& operator=(const UpdateThread&) = delete;

    // Seam for tests: how the copier measures a drive's free space.
    void SetFreeSpace(PackageCopier::FreeSpace freeSpace) { m_freeSpace = std::move(freeSpace); }

    bool Run();
    void Delete();  // asks the body to end
    void Wait();    // until the body has returned

    // Polled by the user-interface thread while the worker runs.
    bool Finished() const { return m_finished.load() != 0; }
    // Read after Wait().
    bool CopySucceeded() const { return m_copySucceeded.load() != 0; }
    const PackageCopier::Result& LastResult() const { return m_last; }

    void Entry();

private:
    bool TestDestroy() const { return m_stop.load(); }
    void ServeDrives();

    const std::string m_package;
    DriveLister m_lister;
    PackageCopier::FreeSpace m_freeSpace;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::mutex m_wakeMutex;
    std::condition_variable m_wake;  // cuts the 50 ms pause short on Delete()
    std::atomic<uint8_t> m_copySucceeded{0};  // written by the worker, read after it ended
    std::atomic<uint8_t> m_finished{0};       // written by the worker, polled by the caller
    PackageCopier::Result m_last;             // the worker's until it has ended
};
