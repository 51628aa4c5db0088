/*
 * Thin wrappers over open, ioctl, mmap, munmap and poll that report a failure as a negative errno
 * instead of -1 plus errno, so callers can return or compare the code directly; Map instead
 * returns null on failure.
 */
#include "SystemV4l2Io.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

int SystemV4l2Io::Open(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    return fd < 0 ? -errno : fd;
}

void SystemV4l2Io::Close(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

int SystemV4l2Io::Ioctl(int fd, unsigned long request, void* arg)
{
    int result;
    // Retried on EINTR, so a signal arriving mid-call is not reported as a failure.
    do
        result = ::ioctl(fd, request, arg);
    while (result < 0 && errno == EINTR);
    return result < 0 ? -errno : 0;
}

void* SystemV4l2Io::Map(int fd, size_t length, off_t offset)
{
    void* address = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, offset);
    return address == MAP_FAILED ? nullptr : address;
}

void SystemV4l2Io::Unmap(void* address, size_t length)
{
    if (address)
        ::munmap(address, length);
}

int SystemV4l2Io::Poll(int fd, int timeoutMs)
{
    pollfd entry{fd, POLLIN, 0};
    const int result = ::poll(&entry, 1, timeoutMs);
    if (result < 0)
        return errno == EINTR ? 0 : -errno;
    return result > 0 ? 1 : 0;
}
