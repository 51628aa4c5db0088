// The narrow seam under V4l2Camera: every system call the backend makes on a video
// node. Results are -errno on failure so the caller can log with its own context.
// Tests put a scripted fake node behind it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

class V4l2Io {
public:
    virtual ~V4l2Io() = default;

    // A descriptor, or -errno.
    virtual int Open(const std::string& path) = 0;
    virtual void Close(int fd) = 0;
    // 0, or -errno.
    virtual int Ioctl(int fd, unsigned long request, void* arg) = 0;
    // The mapped address, or null.
    virtual void* Map(int fd, size_t length, off_t offset) = 0;
    virtual void Unmap(void* address, size_t length) = 0;
    // 1 when the node has something to report (a frame or an error), 0 on time-out, or -errno.
    virtual int Poll(int fd, int timeoutMs) = 0;
};
