/*
 * Installs handlers for fatal signals and std::terminate that write a report folder holding a text
 * summary with a backtrace, plus copies of attached files. Install, and later AddFile, copy the
 * application name, the report root and the attachment paths into the global State under the setup
 * mutex. The handler therefore only reads fixed-size buffers and never locks. OnFatalSignal runs
 * on a per-thread alternate stack and lets only the first crashing thread call WriteReport. It
 * then returns, and the default action, restored by SA_RESETHAND, ends the process. OnTerminate
 * marks the report as coming from std::terminate and aborts, which enters the same handler through
 * SIGABRT.
 */
#include "app/CrashReporter.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];
// At most this many attachments; AddFile refuses the next one.
constexpr int kMaxFiles = 8;
// Size of every path buffer. Install keeps the report root 64 below it so the time-stamp folder
// and "/report.txt" still fit after it.
constexpr size_t kPathMax = 1024;
// Size of each thread's alternate signal stack, so the handler can run even when the crashing
// thread's own stack is exhausted.
constexpr size_t kStackBytes = 64 * 1024;

// A file to copy at crash time: its source path and the name it gets inside the report folder.
struct Attachment {
    char path[kPathMax];
    char name[256];
};

// Prepared in normal context; the handler only reads it.
struct State {
    bool installed = false;
    char appName[128] = {};
    char root[kPathMax] = {};
    Attachment files[kMaxFiles] = {};
    int fileCount = 0;
    // Only mentioned in report.txt; no screenshot is ever taken.
    bool screenshotRequested = false;
    // The actions replaced by Install, in kSignals order, put back by Uninstall or by a failed
    // Install.
    struct sigaction previous[kSignalCount] = {};
    std::terminate_handler previousTerminate = nullptr;
};

State g_state;
std::mutex g_setup;  // install, uninstall and attachments; never taken by the handler
// Set by the first handler to run; a later or concurrent crash in another thread skips writing a
// second report.
std::atomic<bool> g_reporting{false};
// Set by OnTerminate before it aborts, so the report can tell std::terminate from a plain SIGABRT.
volatile std::sig_atomic_t g_fromTerminate = 0;
std::string g_lastError;
// This thread's alternate signal stack; sigaltstack settings are per thread, so each thread that
// may crash needs its own.
thread_local void* t_altStack = nullptr;

// ---- async-signal-safe helpers -------------------------------------------------------

size_t Length(const char* text)
{
    // Counted by hand, like the other helpers here, so the handler's string work calls no library
    // routine.
    size_t n = 0;
    while (text[n])
        ++n;
    return n;
}

void Put(int fd, const char* text)
{
    size_t left = Length(text);
    // Loops because write may take only part of the text; an error or a zero-byte write ends it
    // quietly, as a handler has nowhere to report it.
    while (left > 0) {
        const ssize_t n = write(fd, text, left);
        if (n <= 0)
            return;
        text += n;
        left -= static_cast<size_t>(n);
    }
}

// Decimal or hexadecimal digits of value, zero-padded to width.
void PutNumber(int fd, unsigned long long value, unsigned base = 10, int width = 1)
{
    // Digits come out least significant first and are reversed into text; e.g. 255 in base 16 with
    // width 4 gives "00ff". Both loops stop at 31 characters, so the terminator still fits.
    char digits[32];
    int n = 0;
    do {
        digits[n++] = "0123456789abcdef"[value % base];
        value /= base;
    } while (value && n < 31);
    while (n < width && n < 31)
        digits[n++] = '0';
    char text[33];
    for (int i = 0; i < n; ++i)
        text[i] = digits[n - 1 - i];
    text[n] = 0;
    Put(fd, text);
}

void Append(char* out, size_t size, const char* text)
{
    // The output must already be terminated. Only as much of text as fits is copied, and the
    // terminator is always written, so long paths are cut short.
    size_t used = Length(out);
    while (*text && used + 1 < size)
        out[used++] = *text++;
    out[used] = 0;
}

void AppendNumber(char* out, size_t size, long long value, int width)
{
    // Same reversal as PutNumber but decimal only; e.g. month 3 with width 2 gives "03".
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value && n < 23);
    while (n < width)
        digits[n++] = '0';
    char text[24];
    for (int i = 0; i < n; ++i)
        text[i] = digits[n - 1 - i];
    text[n] = 0;
    Append(out, size, text);
}

// Civil date from days since 1970-01-01 (pure arithmetic, no library call).
void CivilFromDays(long long days, long long& year, int& month, int& day)
{
    // Years are counted from March, so the leap day comes last, and era counts 400-year cycles of
    // 146097 days. For days 0: era 4, doe 135080, yoe 369, doy 306, mp 10. That gives day 1, month
    // 1 and year 369 + 1600 + 1 = 1970.
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long doe = days - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = yoe + era * 400 + (month <= 2 ? 1 : 0);
}

// <root>/YYYYMMDD-HHMMSS-<pid>
void ReportFolder(char* out, size_t size)
{
    // Seconds from CLOCK_REALTIME are split into whole days and the second of the day, so the
    // stamp is UTC. E.g. tv_sec 90061 gives the folder "19700102-010101-<pid>".
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    long long year = 0;
    int month = 0, day = 0;
    CivilFromDays(now.tv_sec / 86400, year, month, day);
    const long long second = now.tv_sec % 86400;
    out[0] = 0;
    Append(out, size, g_state.root);
    Append(out, size, "/");
    AppendNumber(out, size, year, 4);
    AppendNumber(out, size, month, 2);
    AppendNumber(out, size, day, 2);
    Append(out, size, "-");
    AppendNumber(out, size, second / 3600, 2);
    AppendNumber(out, size, second / 60 % 60, 2);
    AppendNumber(out, size, second % 60, 2);
    Append(out, size, "-");
    AppendNumber(out, size, getpid(), 1);
}

const char* SignalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}

// Uses raw open, read and write. A missing source or an unwritable target leaves that attachment
// out, and a short write stops the copy.
void CopyFile(const char* from, const char* to)
{
    const int in = open(from, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return;
    const int out = open(to, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out >= 0) {
        static char buffer[16384];  // the handler runs once per process
        ssize_t n;
        while ((n = read(in, buffer, sizeof buffer)) > 0) {
            if (write(out, buffer, static_cast<size_t>(n)) != n)
                break;
        }
        close(out);
    }
    close(in);
}

void WriteReport(int sig, const siginfo_t* info)
{
    char folder[kPathMax];
    ReportFolder(folder, sizeof folder);
    // The root may not exist yet. Its own failure is ignored because the next mkdir then fails
    // too; a folder that already exists is reused.
    mkdir(g_state.root, 0777);
    if (mkdir(folder, 0777) != 0 && errno != EEXIST)
        return;

    char path[kPathMax] = {};
    Append(path, sizeof path, folder);
    Append(path, sizeof path, "/report.txt");
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        Put(fd, "Application: ");
        Put(fd, g_state.appName);
        Put(fd, "\nSignal: ");
        PutNumber(fd, static_cast<unsigned>(sig));
        Put(fd, " (");
        Put(fd, SignalName(sig));
        Put(fd, g_fromTerminate ? ", from std::terminate)\n" : ")\n");
        Put(fd, "Address: 0x");
        // For SIGSEGV and SIGBUS si_addr is the faulting address; without siginfo 0 is printed.
        PutNumber(fd, info ? reinterpret_cast<uintptr_t>(info->si_addr) : 0, 16);
        Put(fd, "\nProcess: ");
        PutNumber(fd, static_cast<unsigned long long>(getpid()));
        Put(fd, "\nThread: ");
        PutNumber(fd, static_cast<unsigned long long>(syscall(SYS_gettid)));
        Put(fd, g_state.screenshotRequested ? "\nScreenshot: skipped (not safe in a crashed process)\n" : "\n");
        Put(fd, "Backtrace:\n");
        void* frames[64];
        // Install has already loaded the unwinder. backtrace_symbols_fd writes the frames straight
        // into the report file instead of building strings in memory.
        const int count = backtrace(frames, 64);
        backtrace_symbols_fd(frames, count, fd);
        close(fd);
    }
    // Each attachment is copied under its own name into the report folder after report.txt is
    // closed.
    for (int i = 0; i < g_state.fileCount; ++i) {
        path[0] = 0;
        Append(path, sizeof path, folder);
        Append(path, sizeof path, "/");
        Append(path, sizeof path, g_state.files[i].name);
        CopyFile(g_state.files[i].path, path);
    }
}

void OnFatalSignal(int sig, siginfo_t* info, void*)
{
    // One report per process, whichever thread comes first. SA_RESETHAND has already
    // put the default action back, so the signal ends the process once we return.
    if (!g_reporting.exchange(true))
        WriteReport(sig, info);
    // A kernel-made fault (si_code above zero) needs no raise: returning reruns the faulting
    // instruction, which now meets the default action.
    if (!info || info->si_code <= 0)
        raise(sig);  // sent by raise(), abort() or kill(): deliver it again after return
}

void OnTerminate()
{
    // abort raises SIGABRT, so the report comes from OnFatalSignal with this flag set; the
    // previous terminate handler is not called.
    g_fromTerminate = 1;
    std::abort();
}

// Does nothing when this thread already has a stack. On failure the memory is freed and the
// pointer left null, so a later call can try again.
bool SetAltStack(void*& stack)
{
    if (stack)
        return true;
    stack = std::malloc(kStackBytes);
    if (!stack)
        return false;
    stack_t alt{};
    alt.ss_sp = stack;
    alt.ss_size = kStackBytes;
    if (sigaltstack(&alt, nullptr) != 0) {
        std::free(stack);
        stack = nullptr;
        return false;
    }
    return true;
}

// The alternate stack is switched off before its memory is freed, so the kernel never switches to
// freed memory.
void ClearAltStack(void*& stack)
{
    if (!stack)
        return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    std::free(stack);
    stack = nullptr;
}

// Records the reason for LastError and gives -1 for the caller to return.
int Fail(const std::string& reason)
{
    g_lastError = reason;
    return -1;
}

void Copy(char* out, size_t size, const char* text)
{
    out[0] = 0;
    Append(out, size, text ? text : "");
}

}  // namespace

int CrashReporter::Install(const InstallInfo& info)
{
    std::lock_guard<std::mutex> hold(g_setup);
    // A caller built with another InstallInfo layout is refused rather than misread.
    if (info.size != sizeof(InstallInfo))
        return Fail("the installation record has the wrong size");
    if (g_state.installed)
        return Fail("the crash reporter is already installed");
    // A null, empty or over-long root is refused; the 64 spare bytes are what kPathMax's margin
    // relies on.
    if (!info.reportRoot || !*info.reportRoot || Length(info.reportRoot) >= kPathMax - 64)
        return Fail("no usable folder for crash reports");

    // A null or empty appName falls back to a fixed default name.
    Copy(g_state.appName, sizeof g_state.appName, info.appName && *info.appName ? info.appName : "Kadrix");
    Copy(g_state.root, sizeof g_state.root, info.reportRoot);
    // Per-installation state is reset, so an Install after Uninstall starts with no attachments
    // and can report again.
    g_state.fileCount = 0;
    g_state.screenshotRequested = false;
    g_reporting = false;
    g_fromTerminate = 0;

    // backtrace() loads its unwinder on first use: do that now, not in the handler.
    void* warmUp[2];
    backtrace(warmUp, 2);
    // Only the installing thread gets a stack here; other threads call InstallToCurrentThread.
    if (!SetAltStack(t_altStack))
        return Fail("no alternate signal stack");

    struct sigaction action {};
    action.sa_sigaction = OnFatalSignal;
    // SA_SIGINFO passes siginfo for the address and si_code, SA_ONSTACK selects the alternate
    // stack, and SA_RESETHAND puts the default action back as the handler starts.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < kSignalCount; ++i) {
        // On a failure the signals already replaced are restored, leaving the process as it was
        // before Install.
        if (sigaction(kSignals[i], &action, &g_state.previous[i]) != 0) {
            for (int j = 0; j < i; ++j)
                sigaction(kSignals[j], &g_state.previous[j], nullptr);
            return Fail(std::string("sigaction failed: ") + std::strerror(errno));
        }
    }
    // The old terminate handler is kept only so that Uninstall can put it back.
    g_state.previousTerminate = std::set_terminate(OnTerminate);
    g_state.installed = true;
    return 0;
}

int CrashReporter::Uninstall()
{
    std::lock_guard<std::mutex> hold(g_setup);
    if (!g_state.installed)
        return Fail("the crash reporter is not installed");
    // Only the calling thread's alternate stack is freed here; other threads keep theirs until
    // they call UninstallFromCurrentThread.
    for (int i = 0; i < kSignalCount; ++i)
        sigaction(kSignals[i], &g_state.previous[i], nullptr);
    std::set_terminate(g_state.previousTerminate);
    ClearAltStack(t_altStack);
    g_state.installed = false;
    return 0;
}

int CrashReporter::GetLastErrorText(char* buffer, int size)
{
    // E.g. size 5 with the text "no usable folder for crash reports" copies "no u" and returns 4.
    if (!buffer || size <= 0)
        return 0;
    std::lock_guard<std::mutex> hold(g_setup);
    Copy(buffer, static_cast<size_t>(size), g_lastError.c_str());
    return static_cast<int>(Length(buffer));
}

std::string CrashReporter::LastError()
{
    std::lock_guard<std::mutex> hold(g_setup);
    return g_lastError;
}

int CrashReporter::AddScreenshot(unsigned, int)
{
    std::lock_guard<std::mutex> hold(g_setup);
    if (!g_state.installed)
        return Fail("the crash reporter is not installed");
    // Only sets the flag that report.txt mentions; the flags and the quality are ignored.
    g_state.screenshotRequested = true;
    return 0;
}

int CrashReporter::AddFile(const char* path, const char* name, const char*)
{
    std::lock_guard<std::mutex> hold(g_setup);
    if (!g_state.installed)
        return Fail("the crash reporter is not installed");
    // A name holding '/' is refused, so every copy lands directly in the report folder; an
    // over-long path or name is refused rather than cut.
    if (!path || !name || !*name || std::strchr(name, '/') || Length(path) >= kPathMax ||
        Length(name) >= sizeof g_state.files[0].name)
        return Fail("bad file attachment");
    // Names are not compared with earlier ones; two attachments with one name write the same file,
    // and the later copy replaces the earlier one.
    if (g_state.fileCount == kMaxFiles)
        return Fail("too many file attachments");
    Attachment& file = g_state.files[g_state.fileCount];
    Copy(file.path, sizeof file.path, path);
    Copy(file.name, sizeof file.name, name);
    ++g_state.fileCount;
    return 0;
}

int CrashReporter::InstallToCurrentThread()
{
    // Only valid after Install; a second call on the same thread keeps the existing stack.
    if (!IsInstalled())
        return Fail("the crash reporter is not installed");
    return SetAltStack(t_altStack) ? 0 : Fail("no alternate signal stack");
}

int CrashReporter::UninstallFromCurrentThread()
{
    // Does nothing when this thread has no stack, and returns 0 even when the reporter is not
    // installed.
    ClearAltStack(t_altStack);
    return 0;
}

// Takes the setup mutex, so it must not be called by code that already holds it.
bool CrashReporter::IsInstalled()
{
    std::lock_guard<std::mutex> hold(g_setup);
    return g_state.installed;
}
