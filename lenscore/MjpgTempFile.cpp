#include "MjpgTempFile.h"

#include "LenscoreLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace {

std::string TempRoot()
{
    const char* root = std::getenv("TMPDIR");
    return root && *root ? std::string(root) : std::string("/tmp");
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return fd_; }
    // Closes now so a failed close counts as a failed write.
    bool Close()
    {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

}  // namespace

MjpgTempFile& MjpgTempFile::Instance()
{
    static MjpgTempFile file;
    return file;
}

MjpgTempFile::MjpgTempFile()
{
    std::string pattern = TempRoot() + "/lenscore-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data())) {
        WriteLog("MjpgTempFile: can't make a temporary folder in %s", TempRoot().c_str());
        return;
    }
    folder_ = buffer.data();
    path_ = folder_ + "/uvc";
}

MjpgTempFile::~MjpgTempFile()
{
    if (folder_.empty())
        return;
    ::unlink(path_.c_str());
    ::rmdir(folder_.c_str());
}

bool MjpgTempFile::Write(const uint8_t* data, size_t length)
{
    if (path_.empty())
        return false;
    Fd fd(::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (fd.Get() < 0)
        return false;
    while (length > 0) {
        const ssize_t written = ::write(fd.Get(), data, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        length -= size_t(written);
    }
    return fd.Close();
}
