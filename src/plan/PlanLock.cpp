#include "plan/PlanLock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>

const char* const PlanLock::kFileName = "plan.lock";

namespace {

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
    file.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
    return file.GetFullPath().utf8_string();
}

long OwnerOf(int fd)
{
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    return n > 0 ? std::strtol(text, nullptr, 10) : 0;
}

void WriteOwner(int fd)
{
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size()))
        wxLogStatus("PlanLock: the owner could not be noted: %s", std::strerror(errno));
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
    std::lock_guard hold(g_heldLock);
    auto found = g_held.find(path);
    if (found != g_held.end()) {
        ++found->second.users;
        m_key = path;
        return true;
    }
    // Only another holder refuses. A folder where no lock can be made (read-only, a file
    // system without locks) is left to the work itself, which reports its own failure.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        wxLogStatus("PlanLock: %s cannot be made: %s; going on without it", wxString::FromUTF8(path),
                    std::strerror(errno));
        return true;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        const long owner = OwnerOf(fd);
        ::close(fd);
        if (error != EWOULDBLOCK) {
            wxLogStatus("PlanLock: %s cannot be locked: %s; going on without it", wxString::FromUTF8(path),
                        std::strerror(error));
            return true;
        }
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
    if (found != g_held.end() && --found->second.users == 0) {
        // The file stays: removing it would race with a process about to lock it.
        ::close(found->second.fd);
        g_held.erase(found);
    }
    m_key.clear();
}
