// The one temporary file that every compressed frame passes through. It lives in a
// folder of this process only (mode 0700), made on first use and removed at exit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class MjpgTempFile {
public:
    static MjpgTempFile& Instance();

    // The file's path; empty when the folder could not be made.
    const std::string& Path() const { return path_; }

    // Replaces the file's content. False on any file error.
    bool Write(const uint8_t* data, size_t length);

    MjpgTempFile(const MjpgTempFile&) = delete;
    MjpgTempFile& operator=(const MjpgTempFile&) = delete;

private:
    MjpgTempFile();
    ~MjpgTempFile();

    std::string folder_;
    std::string path_;
};
