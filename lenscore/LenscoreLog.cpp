/*
 * WriteLog formats a printf message and converts it from UTF-8 to at most LenscoreLogMaxUnits
 * UTF-16 units. It then appends the message with CR LF to the stored path in one write, adding a
 * byte-order mark when the file is empty. The path is kept as a wide string under LogMutex() and
 * converted to UTF-8 for each open.
 */
#include "LenscoreLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Serialises writers inside the process; O_APPEND keeps each record whole between processes.
std::mutex& LogMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Guarded by LogMutex().
std::wstring& StoredPath()
{
    static std::wstring path = L"Lenscore.log";
    return path;
}

std::string Utf8FromWide(const std::wstring& text)
{
    std::string out;
    // Each wchar_t is taken as one code point; e.g. U+00E9 becomes C3 A9.
    for (wchar_t wc : text) {
        auto c = static_cast<uint32_t>(wc);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Decodes one UTF-8 sequence at text[i]; malformed bytes become U+FFFD.
uint32_t NextCodePoint(const std::string& text, size_t& i)
{
    auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    uint8_t lead = byte(i++);
    // The lead byte sets the number of continuation bytes; a lone continuation byte (0x80 to 0xBF)
    // is malformed.
    int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    if (lead >= 0x80 && extra == 0)
        return 0xFFFD;
    uint32_t c = extra == 3 ? lead & 0x07 : extra == 2 ? lead & 0x0F : extra == 1 ? lead & 0x1F : lead;
    for (int k = 0; k < extra; ++k) {
        if (i >= text.size() || (byte(i) & 0xC0) != 0x80)
            return 0xFFFD;
        c = (c << 6) | (byte(i++) & 0x3F);
    }
    return c > 0x10FFFF ? 0xFFFD : c;
}

// UTF-16 units of the message, at most LenscoreLogMaxUnits; a pair is never split.
std::u16string Utf16FromUtf8(const std::string& text)
{
    std::u16string out;
    size_t i = 0;
    while (i < text.size()) {
        uint32_t c = NextCodePoint(text, i);
        // A code point above U+FFFF needs a surrogate pair, and the whole pair must fit or the
        // message ends before it.
        size_t need = c >= 0x10000 ? 2 : 1;
        if (out.size() + need > static_cast<size_t>(LenscoreLogMaxUnits))
            break;
        if (c >= 0x10000) {
            // E.g. U+1F600 leaves 0xF600, which gives the high unit 0xD83D and the low unit
            // 0xDE00.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 | (c >> 10));
            out += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

void AppendUnit(std::string& bytes, char16_t unit)
{
    // Low byte first, since the file is little-endian.
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
}

std::string FormatMessage(const char* format, va_list args)
{
    va_list copy;
    // The first call only measures and consumes its list, so it gets a copy and args stays usable
    // for the real call.
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // A failed or empty format yields an empty message, which still writes a CR LF line.
    if (length <= 0)
        return {};
    // One extra byte for vsnprintf's terminator, which the resize then removes.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(length));
    return text;
}

// One write per record, so a record is never interleaved with another writer's.
void AppendRecord(const std::string& path, const std::u16string& message)
{
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    struct stat info {};
    std::string bytes;
    // The mark goes only into an empty file, so every append after the first is bare text.
    if (::fstat(fd, &info) == 0 && info.st_size == 0)
        AppendUnit(bytes, 0xFEFF);
    for (char16_t unit : message)
        AppendUnit(bytes, unit);
    AppendUnit(bytes, u'\r');
    AppendUnit(bytes, u'\n');
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    (void)written;  // a failed log write is dropped
    ::close(fd);
}

}  // namespace

void WriteLog(const char* format, ...)
{
    if (format == nullptr)
        return;
    va_list args;
    va_start(args, format);
    std::string text = FormatMessage(format, args);
    va_end(args);
#ifndef NDEBUG
    std::fprintf(stderr, "%s\n", text.c_str());
#endif
    // Converted before the lock, so the lock covers only the file append.
    std::u16string message = Utf16FromUtf8(text);
    std::lock_guard<std::mutex> lock(LogMutex());
    AppendRecord(Utf8FromWide(StoredPath()), message);
}

bool SetLogFilePath(const wchar_t* path)
{
    if (path == nullptr || path[0] == L'\0')
        return true;
    if (std::wcslen(path) > static_cast<size_t>(LenscoreLogMaxPath)) {
        // Logged to the current path, which this call leaves unchanged.
        WriteLog("SetLogFile(): path longer than %d characters refused, log file unchanged", LenscoreLogMaxPath);
        return false;
    }
    std::lock_guard<std::mutex> lock(LogMutex());
    StoredPath() = path;
    return true;
}

std::wstring LogFilePath()
{
    std::lock_guard<std::mutex> lock(LogMutex());
    return StoredPath();
}
