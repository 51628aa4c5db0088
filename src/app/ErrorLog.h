// The program log "error.log": status-level records, one time-stamped line each. Records
// made before the file is opened (settings, language, keep-awake) are held back and
// written first, so the file tells the whole start-up. The file is emptied at every
// start; when it cannot be opened the lines go to standard error instead.
#pragma once

#include <wx/string.h>

#include <cstdio>
#include <memory>

class wxLog;

class ErrorLog {
public:
    ErrorLog() = default;
    ~ErrorLog();
    ErrorLog(const ErrorLog&) = delete;
    ErrorLog& operator=(const ErrorLog&) = delete;

    // Makes a holding target the active log target.
    void Hold();
    // Truncates the file, writes the held lines and makes the file the active target.
    // False when the file could not be opened (standard error is used).
    bool Open(const wxString& path);
    // Puts the previous target back and closes the file.
    void Close();

private:
    struct FileClose {
        void operator()(FILE* file) const { std::fclose(file); }
    };

    wxLog* m_holding = nullptr;  // active until Open
    wxLog* m_target = nullptr;         // active after Open
    wxLog* m_previous = nullptr;
    bool m_installed = false;
    std::unique_ptr<FILE, FileClose> m_file;
};
