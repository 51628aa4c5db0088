/*
 * Copies an update package onto the scanner's drive so that no half-written package ever carries
 * the final name. CopyTo opens and stats the source. Copy checks free space and writes a partial
 * file through WriteWhole. It then flushes and closes that file, and only after that renames it to
 * the package name. Any failure removes the partial file, and CopyTo then leaves an empty cancel
 * marker on the drive. The progress callback and free-space function are members that default to
 * always going on and to statvfs. Describe turns a Result into the text shown to the person.
 */
#include "update/PackageCopier.h"

#include <wx/filename.h>
#include <wx/intl.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// Data moves in 1 MiB blocks, and m_keepGoing is asked once after each block.
constexpr size_t kBlock = 1 << 20;

// An open file descriptor that closes itself.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { Close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return m_fd; }
    bool Valid() const { return m_fd >= 0; }
    // The result of close(2): 0, or -1 with errno.
    int Close()
    {
        // Setting -1 afterwards keeps the destructor from closing the descriptor a second time.
        // Closing an invalid Fd returns 0.
        const int result = m_fd >= 0 ? ::close(m_fd) : 0;
        m_fd = -1;
        return result;
    }

private:
    int m_fd;
};

// The default errno is taken at the call, so this must run right after the failing system call.
// Passing 0 marks a failure with no system error, which Describe then leaves out.
PackageCopier::Result Failed(PackageCopier::Failure failure, int error = errno)
{
    PackageCopier::Result result;
    result.failure = failure;
    result.error = error;
    return result;
}

std::string InRoot(const std::string& root, const char* name)
{
    return root + "/" + name;
}

// Makes a rename or a new file in the folder durable. Some file systems refuse fsync on a
// folder (EINVAL); the data itself was already flushed.
void SyncFolder(const std::string& folder)
{
    // A folder that cannot be opened or synced is ignored, and the result of the copy does not
    // depend on it.
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Valid())
        ::fsync(dir.Get());
}

bool WriteAll(int fd, const char* data, size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        // An interrupted write is retried. A zero count is treated as failure so the loop cannot
        // spin forever.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        // After a partial write, the rest of the buffer is written on the next pass.
        data += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

ssize_t ReadSome(int fd, char* data, size_t length)
{
    ssize_t got;
    do {
        got = ::read(fd, data, length);
    } while (got < 0 && errno == EINTR);
    return got;
}

// The empty file that tells the scanner's loader the update was given up.
void LeaveCancelMarker(const std::string& root)
{
    // O_TRUNC empties a marker that already exists, and O_NOFOLLOW refuses a symbolic link at that
    // name.
    Fd marker(::open(InRoot(root, PackageCopier::kCancelName).c_str(),
                     O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (marker.Valid())
        ::fsync(marker.Get());
    marker.Close();
    SyncFolder(root);
}

}  // namespace

// By default the copy never stops for progress, and free space comes from statvfs.
PackageCopier::PackageCopier(std::string packagePath)
    : m_package(std::move(packagePath)),
      m_keepGoing([](uint64_t) { return true; }),
      m_freeSpace(&PackageCopier::FileSystemFreeSpace)
{
}

bool PackageCopier::FileSystemFreeSpace(const std::string& folder, uint64_t& bytes)
{
    struct statvfs info {};
    if (::statvfs(folder.c_str(), &info) != 0)
        return false;
    // f_bavail counts the blocks free to unprivileged users, in units of f_frsize. For example,
    // 1000 blocks of 4096 bytes give 4096000 bytes.
    bytes = static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
    return true;
}

PackageCopier::Result PackageCopier::CopyTo(const std::string& driveRoot) const
{
    Result result;
    Fd package(::open(m_package.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    // An open or fstat failure keeps errno, while a non-regular or empty file reports no system
    // error.
    if (!package.Valid() || ::fstat(package.Get(), &info) != 0)
        result = Failed(Failure::PackageUnreadable);
    else if (!S_ISREG(info.st_mode) || info.st_size <= 0)
        result = Failed(Failure::PackageUnreadable, 0);
    else
        result = Copy(package.Get(), static_cast<uint64_t>(info.st_size), driveRoot);
    // Every failure leaves the cancel marker, including a stop by the person or a lack of space.
    if (!result.Succeeded())
        LeaveCancelMarker(driveRoot);
    return result;
}

PackageCopier::Result PackageCopier::Copy(int package, uint64_t size, const std::string& driveRoot) const
{
    uint64_t available = 0;
    // If free space cannot be learned, the copy goes ahead, and only a known shortfall refuses.
    // For example, 500 bytes free against a 600-byte package is refused.
    if (m_freeSpace(driveRoot, available) && available < size) {
        Result result = Failed(Failure::NoSpace, 0);
        result.needed = size;
        result.available = available;
        return result;
    }
    const std::string partial = InRoot(driveRoot, kPartialName);
    Fd target(::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!target.Valid())
        return Failed(Failure::WriteFailed);
    Result result = WriteWhole(package, size, target.Get());
    // The data is flushed and closed before the rename, so the final name appears only over
    // complete data. An error reported by close also fails the copy.
    if (result.Succeeded() && (::fsync(target.Get()) != 0 || target.Close() != 0))
        result = Failed(Failure::WriteFailed);
    if (result.Succeeded() && ::rename(partial.c_str(), InRoot(driveRoot, kPackageName).c_str()) != 0)
        result = Failed(Failure::WriteFailed);
    // The partial file is removed after any failure. Closing it again is a no-op if it was already
    // closed.
    if (!result.Succeeded()) {
        target.Close();
        ::unlink(partial.c_str());
    }
    // The folder is synced on success and failure alike, so the rename or the unlink is made
    // durable.
    SyncFolder(driveRoot);
    return result;
}

PackageCopier::Result PackageCopier::WriteWhole(int package, uint64_t size, int target) const
{
    std::vector<char> block(kBlock);
    uint64_t written = 0;
    for (;;) {
        const ssize_t got = ReadSome(package, block.data(), block.size());
        if (got < 0)
            return Failed(Failure::PackageUnreadable);
        if (got == 0)
            break;
        // Reading more bytes than fstat reported means the file grew. The check comes before the
        // write, so no extra bytes reach the drive.
        if (written + static_cast<uint64_t>(got) > size)
            return Failed(Failure::PackageChanged, 0);
        if (!WriteAll(target, block.data(), static_cast<size_t>(got)))
            return Failed(Failure::WriteFailed);
        written += static_cast<uint64_t>(got);
        // The callback receives the running byte count, and false ends the copy as Stopped.
        if (!m_keepGoing(written))
            return Failed(Failure::Stopped, 0);
    }
    // Reaching end of file short of the size means the package shrank during the copy.
    return written == size ? Result() : Failed(Failure::PackageChanged, 0);
}

wxString PackageCopier::Describe(const Result& result)
{
    // The system error text is added only when error is nonzero, and only the unreadable and
    // write-failure messages use it.
    const wxString reason = result.error ? wxString(" (") + wxString(std::strerror(result.error)) + ")" : wxString();
    switch (result.failure) {
    case Failure::None: return wxString();
    case Failure::PackageUnreadable: return _("The update file cannot be read.") + reason;
    case Failure::PackageChanged: return _("The update file changed while it was copied.");
    case Failure::NoSpace:
        // Both sizes are shown in human-readable units, so the person can see how much space must
        // be freed.
        return wxString::Format(_("The update file (%s) is larger than the free space on the scanner's drive (%s)."),
                                wxFileName::GetHumanReadableSize(wxULongLong(result.needed)),
                                wxFileName::GetHumanReadableSize(wxULongLong(result.available)));
    case Failure::WriteFailed: return _("The update file could not be written to the scanner's drive.") + reason;
    case Failure::Stopped: return _("The copy was stopped.");
    }
    return wxString();
}
