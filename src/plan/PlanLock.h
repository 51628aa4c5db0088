// An advisory lock on a plan folder: the file "plan.lock" in it, locked with flock and
// holding the owner's process number. A capture run and a combine hold it, so a second
// program (window or command line) working on the same plan refuses instead of writing
// frames under numbers already taken. Inside one process the lock is shared: the command
// line and the engine it drives may both hold it. The kernel drops the lock of a killed
// process, so a stale "plan.lock" never blocks.
#pragma once

#include <string>

#include <wx/string.h>

class PlanLock {
public:
    static const char* const kFileName;  // "plan.lock"

    PlanLock() = default;
    ~PlanLock();
    PlanLock(const PlanLock&) = delete;
    PlanLock& operator=(const PlanLock&) = delete;

    // False, with a message for the user, when another process holds the plan or the lock
    // cannot be taken at all (a read-only folder, something other than a plain file named
    // "plan.lock", no locks on the file system): work on a plan never runs unguarded.
    // Holding it already makes this a no-op.
    bool Acquire(const wxString& planFolder, wxString& problem);
    void Release();
    bool Held() const { return !m_key.empty(); }

private:
    std::string m_key;
};
