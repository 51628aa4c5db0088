// A thin wrapper over a C file stream for the movie writer. Every file it opens is
// unbuffered, so each write goes straight to the operating system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include <wx/string.h>

class AVStream {
public:
    enum Mode {
        kOpenExisting = 0,  // "r+b"
        kCreate = 1,        // "w+b": create or truncate
        kUpdate = 2,        // existing file (created when missing), positioned at its end
    };
    enum Origin { kFromStart = 0, kFromCurrent = 1, kFromEnd = 2 };

    bool Open(const wxString& path, int mode);
    void Close();
    bool IsOpen() const { return m_file != nullptr; }

    bool Read(void* buffer, size_t n);
    bool Write(const void* buffer, size_t n);
    bool Seek(int64_t offset, int origin);
    // 64-bit so that positions past 2 GiB stay right; -1 when no file is open.
    int64_t Tell() const;

private:
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, Closer> m_file;
};
