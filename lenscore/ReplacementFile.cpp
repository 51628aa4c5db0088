/*
 * Creates a temporary file beside the target and hands its descriptor out or closes it. Commit
 * renames the file over the target; without a Commit, the destructor deletes it.
 */
#include "ReplacementFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

ReplacementFile::ReplacementFile(const std::string& target) : target_(target)
{
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode))
        return;
    // Kept in the target's folder, so the rename stays on one filesystem.
    std::string pattern = target + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0)
        return;
    // The name is kept for Commit and cleanup; mkostemp's 0600 mode is widened to 0644 next.
    temp_ = name.data();
    ::fchmod(fd_, 0644);
}

ReplacementFile::~ReplacementFile()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (!temp_.empty() && !committed_)
        ::unlink(temp_.c_str());
}

int ReplacementFile::ReleaseFd()
{
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

bool ReplacementFile::Commit()
{
    if (temp_.empty() || committed_)
        return false;
    committed_ = std::rename(temp_.c_str(), target_.c_str()) == 0;
    return committed_;
}
