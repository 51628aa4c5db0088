// An owned file descriptor that closes itself, with the write loop every raw file
// writer of the library needs.
#pragma once

#include <cstddef>
#include <cstdint>

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    int Get() const { return fd_; }

    // Writes every byte, retrying short and interrupted writes.
    bool WriteAll(const uint8_t* data, size_t length);

    // Closes now, so a failed close can count as a failed write.
    bool Close();

private:
    int fd_;
};
