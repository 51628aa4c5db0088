// The program's crash reporter. On a fatal signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT)
// or std::terminate it writes a report folder <report root>/<UTC time stamp> holding
// "report.txt" (application, signal, faulting thread, backtrace) and a copy of every
// attached file, using only async-signal-safe calls, then lets the signal take its
// normal course. Screenshots are requested but skipped: taking one inside a crashed
// process could deadlock. All operations return 0 on success and -1 on failure, with
// the reason in LastError().
#pragma once

#include <cstddef>
#include <string>

class CrashReporter {
public:
    struct InstallInfo {
        size_t size = sizeof(InstallInfo);  // must match
        const char* appName = nullptr;      // empty: "Kadrix"
        const char* email = nullptr;        // where reports would be mailed (unused)
        const char* url = nullptr;          // where reports would be sent (unused)
        const char* reportRoot = nullptr;   // folder below which report folders are made
        unsigned flags = 0;
    };
    static constexpr unsigned kAllHandlers = 0;  // every handler is always installed
    static constexpr unsigned kScreenshotJpeg = 1;

    static int Install(const InstallInfo& info);
    static int Uninstall();
    // Copies the last error text into buffer (at most size - 1 characters); its length.
    static int GetLastErrorText(char* buffer, int size);
    static std::string LastError();
    static int AddScreenshot(unsigned flags, int jpegQuality);
    // The file is copied into the report at crash time under `name`.
    static int AddFile(const char* path, const char* name, const char* description);
    // Threads that may crash get an alternate signal stack of their own.
    static int InstallToCurrentThread();
    static int UninstallFromCurrentThread();
    static bool IsInstalled();
};
