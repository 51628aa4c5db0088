/*
 * Takes a plan folder's lock at most once per process and shares it. A mutex-guarded map, keyed by
 * the lock file's absolute path, counts the PlanLock objects using each open descriptor. The first
 * Acquire for a path opens the file, flocks it and writes the process number into it; later calls
 * only add a user. Release removes a user and closes the descriptor, ending the flock, when the
 * last user leaves; the destructor calls Release.
 */
#include "plan/PlanLock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>

const char* const PlanLock::kFileName = "plan.lock";

namespace {

// users counts the PlanLock objects sharing fd, which is closed only when users falls to zero.
struct HeldFile {
    int fd = -1;
    int users = 0;
};

std::mutex g_heldLock;
std::map<std::string, HeldFile> g_held;  // by the lock file's path

std::string LockPath(const wxString& planFolder)
{
    wxFileName file(planFolder, PlanLock::kFileName);
    file.MakeAbsolute();
    // After normalising, two spellings of one folder, such as one with ".." parts, share one map
    // entry.
    file.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
    return file.GetFullPath().utf8_string();
}

long OwnerOf(int fd)
{
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    // Gives the number the holder wrote, or 0 for an empty or unreadable file.
    return n > 0 ? std::strtol(text, nullptr, 10) : 0;
}

void WriteOwner(int fd)
{
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size()))
        wxLogStatus("PlanLock: the owner could not be noted: %s", std::strerror(errno));
}

// Without the lock two programs could number frames alike: the work is refused.
bool Refuse(const wxString& planFolder, const std::string& path, const char* why, wxString& problem)
{
    wxLogStatus("PlanLock: %s cannot be locked: %s", wxString::FromUTF8(path), why);
    problem = wxString::Format(_("The plan in %s cannot be locked (%s: %s), so nothing is done with it."), planFolder,
                               PlanLock::kFileName, wxString::FromUTF8(why));
    return false;
}

}  // namespace

PlanLock::~PlanLock()
{
    Release();
}

bool PlanLock::Acquire(const wxString& planFolder, wxString& problem)
{
    if (Held())
        return true;
    if (planFolder.empty()) {
        problem = _("no plan is open");
        return false;
    }
    const std::string path = LockPath(planFolder);
    // The mutex covers both the lookup and the open. Otherwise two threads could each open the
    // file, and the second flock would fail against its own process's lock.
    std::lock_guard hold(g_heldLock);
    auto found = g_held.find(path);
    if (found != g_held.end()) {
        ++found->second.users;
        m_key = path;
        return true;
    }
    // A link is never followed: the owner's number would be written into whatever it names.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
    if (fd < 0)
        return Refuse(planFolder, path, std::strerror(errno), problem);
    struct stat file {};
    if (::fstat(fd, &file) != 0 || !S_ISREG(file.st_mode)) {
        ::close(fd);
        return Refuse(planFolder, path, "not a plain file", problem);
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        const long owner = OwnerOf(fd);
        ::close(fd);
        // Only EWOULDBLOCK means another holder; any other error means the file cannot be locked
        // at all.
        if (error != EWOULDBLOCK)
            return Refuse(planFolder, path, std::strerror(error), problem);
        problem = wxString::Format(_("the plan in %s is in use by another capture or combine (process %ld)"),
                                   planFolder, owner);
        return false;
    }
    WriteOwner(fd);
    g_held[path] = HeldFile{fd, 1};
    m_key = path;
    return true;
}

void PlanLock::Release()
{
    if (!Held())
        return;
    std::lock_guard hold(g_heldLock);
    auto found = g_held.find(m_key);
    // The entry is erased only when its last user leaves, while the key is cleared in every case.
    if (found != g_held.end() && --found->second.users == 0) {
        // The file stays: removing it would race with a process about to lock it.
        ::close(found->second.fd);
        g_held.erase(found);
    }
    m_key.clear();
}
