// The switched diagnostics: the debug folder "kx_debug" and the log "KX_LOG.TXT" in the
// data folder, each used only when it already exists, and small appending helpers.
// A file that cannot be opened is skipped silently.
#pragma once

#include <wx/string.h>

#include <string>

class DiagnosticFiles {
public:
    // The debug folder when it exists, else empty.
    static wxString DebugFolder();
    // "/Debug/Debug" is 1 and the debug folder exists.
    static bool DebugOn();
    // Appends text to a file of the debug folder when DebugOn().
    static void AppendDebug(const char* fileName, const std::string& text);
    // "KX_LOG.TXT" when it exists, else empty.
    static wxString KxLogPath();
    static void AppendKxLog(const std::string& text);

    // Appends text to path; false when the file cannot be opened.
    static bool Append(const wxString& path, const std::string& text);
    // Truncates or creates path and writes text.
    static bool Rewrite(const wxString& path, const std::string& text);
    // printf-style formatting into a std::string.
    static std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // The local time with a strftime format ("%H:%M:%S", "%X").
    static std::string LocalTime(const char* format);
    // folder joined with name.
    static wxString Join(const wxString& folder, const wxString& name);
};
