/*
 * Holds one process-wide file for compressed frames. The singleton's constructor makes a private
 * folder under TMPDIR or /tmp and names the file uvc inside it. Write rewrites that file whole,
 * and the destructor removes the file and then the folder.
 */
#include "MjpgTempFile.h"

#include "FileDescriptor.h"
#include "LenscoreLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace {

std::string TempRoot()
{
    const char* root = std::getenv("TMPDIR");
    return root && *root ? std::string(root) : std::string("/tmp");
}

}  // namespace

MjpgTempFile& MjpgTempFile::Instance()
{
    static MjpgTempFile file;
    return file;
}

MjpgTempFile::MjpgTempFile()
{
    std::string pattern = TempRoot() + "/lenscore-XXXXXX";
    // mkdtemp fills in the XXXXXX in place, so it needs a writable copy.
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
    // O_NOFOLLOW refuses a symbolic link at the path.
    FileDescriptor file(::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    return file.IsOpen() && file.WriteAll(data, length) && file.Close();
}
