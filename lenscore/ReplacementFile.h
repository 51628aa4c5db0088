// A file written beside its target and renamed over it once complete, so a failed
// write never leaves half a file and never destroys the file that was there before.
// Targets that exist but are not regular files (devices, folders) are refused.
#pragma once

#include <string>

class ReplacementFile {
public:
    explicit ReplacementFile(const std::string& target);
    ~ReplacementFile();  // removes the temporary file unless committed

    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    const std::string& TempPath() const { return temp_; }

    // Hands the descriptor to a stream that will close it.
    int ReleaseFd();

    // Renames the finished file over the target.
    bool Commit();

private:
    std::string target_;
    std::string temp_;
    int fd_ = -1;
    bool committed_ = false;
};
