/*
 * Owns one descriptor, which the destructor closes unless Close already did. WriteAll loops until
 * every byte is written.
 */
#include "FileDescriptor.h"

#include <unistd.h>

#include <cerrno>

FileDescriptor::~FileDescriptor()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool FileDescriptor::WriteAll(const uint8_t* data, size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd_, data, length);
        if (written < 0 && errno == EINTR)
            continue;
        // A zero-byte write would never make progress, so it fails like an error.
        if (written <= 0)
            return false;
        data += written;
        length -= size_t(written);
    }
    return true;
}

bool FileDescriptor::Close()
{
    const int fd = fd_;
    fd_ = -1;
    return fd >= 0 && ::close(fd) == 0;
}
