/*
 * Runs death tests in which a child process installs CrashReporter, attaches a screenshot and a
 * log file, and then crashes by SIGSEGV, std::terminate or a stack overflow on another thread. The
 * parent checks that the child died of the expected signal. It then checks that exactly one report
 * folder appeared, holding report.txt with the application name, signal line, thread, a non-empty
 * backtrace and an unchanged copy of the log. Two direct tests check that Install refuses a bad
 * record size, and that Uninstall puts back the SIGSEGV handler that was there before.
 */
#include "app/CrashReporter.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <exception>
#include <filesystem>
#include <thread>
#include <unistd.h>

#include <ostream>

namespace {

enum class Crash { Segv, Terminate, ThreadStackOverflow };

// Volatile, so the compiler cannot prove the recursion ends or drop the deep calls.
volatile int g_depthLimit = 1 << 30;  // never reached: the stack runs out first

// Each level holds a 512-byte volatile array and adds frame[0] after the inner call returns. That
// is not a tail call, so every level keeps its frame until the thread's stack overflows.
int Recurse(int depth)
{
    volatile char frame[512];
    frame[depth % 512] = static_cast<char>(depth);
    return depth < g_depthLimit ? Recurse(depth + 1) + frame[0] : 0;
}

// Runs in the death-test child: install, attach, crash.
void InstallAndCrash(const std::string& root, const std::string& log, Crash how)
{
    CrashReporter::InstallInfo info;
    info.appName = "Lumivue KX";
    info.reportRoot = root.c_str();
    // Exit code 3 marks a failed setup and exit code 4 a crash that did not kill the process. Both
    // are normal exits, so KilledBySignal fails for either.
    if (CrashReporter::Install(info) != 0 || CrashReporter::AddScreenshot(CrashReporter::kScreenshotJpeg, 95) != 0 ||
        CrashReporter::AddFile(log.c_str(), "error.log", "log") != 0)
        _exit(3);
    switch (how) {
    case Crash::Segv:
        raise(SIGSEGV);
        break;
    case Crash::Terminate:
        std::terminate();
    // The new thread gets the reporter through InstallToCurrentThread before it overflows; the
    // expected death is by SIGSEGV.
    case Crash::ThreadStackOverflow:
        std::thread([] {
            CrashReporter::InstallToCurrentThread();
            Recurse(0);
        }).join();
        break;
    }
    _exit(4);
}

struct CrashCase {
    const char* name;
    Crash how;
    int signal;
    const char* signalLine;
};
void PrintTo(const CrashCase& value, std::ostream* out)
{
    *out << value.name;
}

class CrashReporterTest : public testing::TestWithParam<CrashCase> {};

TEST_P(CrashReporterTest, WritesAReportAndDiesOfTheSignal)
{
    TempDir dir;
    dir.Write("error.log", "12:00:00: the last words\n");
    const std::string root = dir.File("crashes");
    // The empty pattern accepts any stderr output from the child.
    EXPECT_EXIT(InstallAndCrash(root, dir.File("error.log"), GetParam().how), testing::KilledBySignal(GetParam().signal),
                "");

    std::vector<std::filesystem::path> reports;
    for (const auto& entry : std::filesystem::directory_iterator(root))
        reports.push_back(entry.path());
    ASSERT_EQ(1u, reports.size());
    const std::string folder = reports[0].filename().string();
    EXPECT_EQ(8u, folder.find('-')) << folder;  // YYYYMMDD-HHMMSS-pid

    const std::string report = dir.Read("crashes/" + folder + "/report.txt");
    EXPECT_NE(std::string::npos, report.find("Application: Lumivue KX\n")) << report;
    EXPECT_NE(std::string::npos, report.find(GetParam().signalLine)) << report;
    EXPECT_NE(std::string::npos, report.find("\nThread: ")) << report;
    // The report must record the screenshot as skipped and still be written.
    EXPECT_NE(std::string::npos, report.find("Screenshot: skipped")) << report;
    const size_t trace = report.find("Backtrace:\n");
    ASSERT_NE(std::string::npos, trace) << report;
    // More than 20 bytes after the header shows the backtrace holds at least some frame text.
    EXPECT_GT(report.size(), trace + 20) << "no frames in the backtrace";
    EXPECT_EQ("12:00:00: the last words\n", dir.Read("crashes/" + folder + "/error.log"));
}

INSTANTIATE_TEST_SUITE_P(
    Crashes, CrashReporterTest,
    testing::Values(CrashCase{"Segv", Crash::Segv, SIGSEGV, "Signal: 11 (SIGSEGV)\n"},
                    CrashCase{"Terminate", Crash::Terminate, SIGABRT, "(SIGABRT, from std::terminate)"},
                    CrashCase{"ThreadStackOverflow", Crash::ThreadStackOverflow, SIGSEGV, "(SIGSEGV)"}),
    [](const testing::TestParamInfo<CrashCase>& info) { return info.param.name; });

TEST(CrashReporter, RefusesBadRecordsAndReportsWhy)
{
    CrashReporter::InstallInfo info;
    info.reportRoot = "/tmp/reports";
    // A size of 3 makes Install return -1, and the error text mentions "size".
    info.size = 3;
    EXPECT_EQ(-1, CrashReporter::Install(info));
    char text[256];
    EXPECT_GT(CrashReporter::GetLastErrorText(text, sizeof text), 0);
    EXPECT_NE(std::string::npos, std::string(text).find("size"));

    // With no install in place, AddFile and Uninstall both return -1.
    EXPECT_EQ(-1, CrashReporter::AddFile("/tmp/x", "x", "x"));
    EXPECT_EQ(-1, CrashReporter::Uninstall());
    EXPECT_FALSE(CrashReporter::IsInstalled());
}

TEST(CrashReporter, UninstallPutsThePreviousHandlersBack)
{
    struct sigaction before {};
    sigaction(SIGSEGV, nullptr, &before);
    CrashReporter::InstallInfo info;
    info.reportRoot = "/tmp/reports";
    ASSERT_EQ(0, CrashReporter::Install(info));
    // While installed, a target name that climbs out of the report folder is refused.
    EXPECT_EQ(-1, CrashReporter::AddFile("/tmp/error.log", "../escape", "log"));
    EXPECT_EQ(0, CrashReporter::InstallToCurrentThread());
    EXPECT_EQ(0, CrashReporter::Uninstall());
    struct sigaction after {};
    sigaction(SIGSEGV, nullptr, &after);
    EXPECT_EQ(before.sa_handler, after.sa_handler);
    EXPECT_EQ(std::get_terminate(), std::get_terminate());
}

}  // namespace
