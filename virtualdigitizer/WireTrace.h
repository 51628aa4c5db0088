// The wire trace: every exchange on the private channel appended to a text file as
// one line ("put_Roll 23", "put_PanTilt 257 5400", "get_PanTilt 257 5400"), and every
// write of a standard property ("put_Property 4 64": index, value), so tests can check
// exactly what crossed the wire.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

class WireTrace {
public:
    // An empty path traces nothing.
    explicit WireTrace(const std::string& path);

    void PutRoll(int32_t value);
    void PutPanTilt(int32_t pan, int32_t tilt);
    void GetPanTilt(int32_t pan, int32_t tilt);
    void PutProperty(int32_t index, int32_t value);

private:
    void Append(const char* name, int32_t first, const int32_t* second);

    struct FileCloser {
        void operator()(FILE* file) const { std::fclose(file); }
    };
    std::mutex m_mutex;  // callers on any thread
    std::unique_ptr<FILE, FileCloser> m_file;
};
