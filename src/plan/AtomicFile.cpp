/*
 * Replaces a file whole by writing a temporary file beside it and renaming it over the target. Fd
 * closes its descriptor at scope exit unless Release hands it over. Write opens the temporary
 * file, writes everything with WriteAll, optionally calls fsync, checks close and then renames.
 * Any failed step is logged through Fail with errno and removes the temporary file.
 */
#include "plan/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include <wx/log.h>

namespace {

class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return m_fd; }
    int Release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

bool WriteAll(int fd, const char* bytes, size_t length)
{
    while (length > 0) {
        const ssize_t n = ::write(fd, bytes, length);
        // A write cut short by a signal is retried.
        if (n < 0 && errno == EINTR)
            continue;
        // A zero-byte write counts as failure, so the loop cannot spin forever.
        if (n <= 0)
            return false;
        bytes += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool Fail(const wxString& path, const char* step)
{
    // errno must still be the failing call's value, so Fail is called right after that call.
    wxLogStatus("AtomicFile::Write: %s %s: %s", step, path, std::strerror(errno));
    return false;
}

}  // namespace

bool AtomicFile::Write(const wxString& path, const void* bytes, size_t length, bool durable)
{
    if (path.empty())
        return false;
    const wxString temp = path + ".tmp";
    const wxCharBuffer tempName = temp.fn_str();
    Fd fd(::open(tempName.data(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (fd.Get() < 0)
        return Fail(temp, "open");
    if (!WriteAll(fd.Get(), static_cast<const char*>(bytes), length) || (durable && ::fsync(fd.Get()) != 0) ||
        ::close(fd.Release()) != 0) {
        Fail(temp, "write");
        ::unlink(tempName.data());
        return false;
    }
    if (::rename(tempName.data(), path.fn_str().data()) != 0) {
        Fail(path, "rename");
        ::unlink(tempName.data());
        return false;
    }
    return true;
}
