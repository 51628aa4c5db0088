/*
 * Opens files through stdio with buffering off, in one of three modes that differ in truncation
 * and starting position, and maps its origin numbers onto fseeko's whence values. Open closes any
 * previous file first, so a failed open leaves the stream closed.
 */
#include "movie/AVStream.h"

namespace {
std::FILE* OpenUnbuffered(const wxString& path, const char* how)
{
    // setvbuf is only valid before the first read or write on a stream, so it runs right after
    // fopen.
    std::FILE* file = std::fopen(path.fn_str(), how);
    if (file)
        std::setvbuf(file, nullptr, _IONBF, 0);
    return file;
}

std::FILE* OpenForUpdate(const wxString& path)
{
    std::FILE* file = OpenUnbuffered(path, "r+b");
    if (!file) {
        // Create it empty, then open it the same way as an existing one.
        if (std::FILE* created = OpenUnbuffered(path, "w+b"))
            std::fclose(created);
        file = OpenUnbuffered(path, "r+b");
    }
    if (file)
        std::fseek(file, 0, SEEK_END);
    return file;
}
}

bool AVStream::Open(const wxString& path, int mode)
{
    Close();
    switch (mode) {
    case kOpenExisting: m_file.reset(OpenUnbuffered(path, "r+b")); break;
    case kCreate: m_file.reset(OpenUnbuffered(path, "w+b")); break;
    case kUpdate: m_file.reset(OpenForUpdate(path)); break;
    default: break;
    }
    return IsOpen();
}

void AVStream::Close()
{
    m_file.reset();
}

bool AVStream::Read(void* buffer, size_t n)
{
    // Asking for one item of n bytes makes a short transfer give false instead of a partial count;
    // an n of 0 also gives false, since fread and fwrite then return 0.
    return m_file && std::fread(buffer, n, 1, m_file.get()) == 1;
}

bool AVStream::Write(const void* buffer, size_t n)
{
    return m_file && std::fwrite(buffer, n, 1, m_file.get()) == 1;
}

bool AVStream::Seek(int64_t offset, int origin)
{
    static const int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (!m_file || origin < kFromStart || origin > kFromEnd)
        return false;
    return fseeko(m_file.get(), static_cast<off_t>(offset), whence[origin]) == 0;
}

int64_t AVStream::Tell() const
{
    return m_file ? static_cast<int64_t>(ftello(m_file.get())) : -1;
}
