// The real system calls behind V4l2Io.
#pragma once

#include "V4l2Io.h"

// Holds no state of its own, so one shared instance serves every camera opened by the
// argument-less EnumerateAll.
class SystemV4l2Io : public V4l2Io {
public:
    int Open(const std::string& path) override;
    void Close(int fd) override;
    int Ioctl(int fd, unsigned long request, void* arg) override;
    void* Map(int fd, size_t length, off_t offset) override;
    void Unmap(void* address, size_t length) override;
    int Poll(int fd, int timeoutMs) override;
};
