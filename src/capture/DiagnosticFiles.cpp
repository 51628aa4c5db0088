/*
 * Small file helpers for the diagnostics: paths in the data folder, debug and KX_LOG output that
 * only appends while its folder or file already exists, whole-buffer writes in binary mode,
 * printf-style formatting and local time strings.
 */
#include "capture/DiagnosticFiles.h"

#include "settings/AppPaths.h"
#include "settings/Settings.h"

#include <wx/filename.h>

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <memory>

namespace {
using FilePtr = std::unique_ptr<FILE, decltype(&std::fclose)>;

bool WriteWithMode(const wxString& path, const std::string& text, const char* mode)
{
    // The unique_ptr closes the file on every return, and a short write reports false.
    FilePtr file(std::fopen(path.fn_str(), mode), &std::fclose);
    if (!file)
        return false;
    return std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
}
}

wxString DiagnosticFiles::Join(const wxString& folder, const wxString& name)
{
    return wxFileName(folder, name).GetFullPath();
}

wxString DiagnosticFiles::DebugFolder()
{
    const wxString folder = Join(Global::g_paths.dataDir, "kx_debug");
    return wxFileName::DirExists(folder) ? folder : wxString();
}

bool DiagnosticFiles::DebugOn()
{
    // The folder is checked on disk on each call, so creating or removing it switches debug output
    // while the program runs.
    return Global::g_settings.debugDebug == 1 && !DebugFolder().empty();
}

void DiagnosticFiles::AppendDebug(const char* fileName, const std::string& text)
{
    if (DebugOn())
        Append(Join(DebugFolder(), fileName), text);
}

wxString DiagnosticFiles::KxLogPath()
{
    const wxString path = Join(Global::g_paths.dataDir, "KX_LOG.TXT");
    return wxFileName::FileExists(path) ? path : wxString();
}

void DiagnosticFiles::AppendKxLog(const std::string& text)
{
    const wxString path = KxLogPath();
    if (!path.empty())
        Append(path, text);
}

bool DiagnosticFiles::Append(const wxString& path, const std::string& text)
{
    return WriteWithMode(path, text, "ab");
}

bool DiagnosticFiles::Rewrite(const wxString& path, const std::string& text)
{
    return WriteWithMode(path, text, "wb");
}

std::string DiagnosticFiles::Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // This first call only measures, on a copy, because a va_list cannot be reused once vsnprintf
    // has consumed it. A negative length gives an empty string.
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(length > 0 ? length : 0, '\0');
    if (length > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    return text;
}

std::string DiagnosticFiles::LocalTime(const char* format)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    // strftime returns 0 when the text would not fit in 64 bytes, giving an empty string.
    const size_t length = std::strftime(text, sizeof(text), format, &local);
    return std::string(text, length);
}
