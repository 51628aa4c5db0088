// Starts the real program, unattended (--exit-after-ms), with fresh settings and data
// folders. Until a digitizer (or the virtual one) is there the program reports that it
// cannot connect and ends; both outcomes are accepted, each with its own evidence.
#include "RunProgram.h"
#include "StampedLine.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <wx/defs.h>
#include <wx/snglinst.h>
#include <wx/utils.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// How long a run may take before it is killed and counted as a failure.
constexpr auto kPatience = std::chrono::seconds(90);

// What one run left behind. code is the exit status only when exited is true, and -1 otherwise.
// err is the whole standard error text.
struct Outcome {
    bool exited = false;  // false: killed by a signal or by our patience
    int code = -1;
    std::string err;
};

class GuiSmokeTest : public testing::Test {
protected:
    // The program opens a window, so without an X display there is nothing to test.
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs an X display (scripts/test.sh runs the suite under Xvfb)";
    }

    // Path, relative to the temporary folder, of one of the program's data files. It lies under
    // the config folder that Start passes as XDG_CONFIG_HOME.
    std::string DataFile(const std::string& name) const { return "config/ZUN/Kadrix/" + name; }
    bool Exists(const std::string& name) const { return std::filesystem::exists(dir.Path() / name); }

    // Starts the built program with an environment made from scratch. HOME and XDG_CONFIG_HOME
    // point into the temporary folder, so the user's own settings are neither read nor changed.
    // LC_ALL is set so the messages checked below come in one locale.
    Outcome Start(const std::vector<std::string>& args)
    {
        // No accessibility bridge: these runs check standard error word for word, and the
        // bridge warns there whenever no accessibility bus is running.
        std::vector<std::string> env = {"HOME=" + dir.File("home"), "XDG_CONFIG_HOME=" + dir.File("config"),
                                        "LC_ALL=C.UTF-8", "NO_AT_BRIDGE=1"};
        // The sanitizer settings reach the program too, so a sanitizer build checks it as well.
        for (const char* keep : {"DISPLAY", "XAUTHORITY", "PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS",
                                 "TSAN_OPTIONS"}) {
            if (const char* value = std::getenv(keep))
                env.push_back(std::string(keep) + "=" + value);
        }
        // HOME must already exist. SecondInstanceEndsSilently places its single-instance lock in
        // it.
        std::filesystem::create_directories(dir.Path() / "home");
        std::vector<std::string> argv = {KADRIX_BUILD_DIR "/kadrix"};
        argv.insert(argv.end(), args.begin(), args.end());
        return Spawn(argv, env);
    }

    // Runs argv[0] as a path, with no PATH search. Standard error goes to a file and standard
    // output is thrown away. The test polls every 50 ms until the program ends or kPatience runs
    // out, in which case it is killed and reaped. The pointer arrays point into args and env,
    // which must outlive the spawn.
    Outcome Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env)
    {
        std::vector<char*> argv, envp;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (const std::string& e : env)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);

        const std::string errPath = dir.File("stderr.txt");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Truncated on open, so stderr.txt holds only this run's output.
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        Outcome run;
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << argv[0];
            // The default Outcome (not exited, code -1) makes the caller's checks fail as well.
            return run;
        }
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                // Waits for the killed child, so no zombie is left and status holds the signal.
                waitpid(pid, &status, 0);
                ADD_FAILURE() << "kadrix did not end by itself";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        run.exited = WIFEXITED(status);
        run.code = run.exited ? WEXITSTATUS(status) : -1;
        run.err = dir.Read("stderr.txt");
        return run;
    }

    // The program came up and closed, or it said it cannot connect and the log says why.
    void ExpectCameUpOrReportedClearly(const Outcome& run)
    {
        ASSERT_TRUE(run.exited) << run.err;
        const std::string log = dir.Read(DataFile("error.log"));
        if (run.code == 0)
            return;
        EXPECT_EQ(255, run.code) << run.err;
        EXPECT_NE(std::string::npos, run.err.find(" can not connect with the digitizer!")) << run.err;
        EXPECT_NE(std::string::npos, run.err.find("udev rule")) << "the message says what to do: " << run.err;
        EXPECT_TRUE(log.find("GetLenscore() failed!") != std::string::npos ||
                    log.find("Could not find specified device!") != std::string::npos)
            << log;
    }

    TempDir dir;
};

TEST_F(GuiSmokeTest, StartsWithFreshDataFolderAndEmptiesTheLog)
{
    dir.Write(DataFile("config.ini"), "[Config]\nLanguageID=60\n");
    // A line from an earlier run, which must be gone because the log is emptied at start.
    dir.Write(DataFile("error.log"), "a line of the previous run\n");
    const Outcome run = Start({"--exit-after-ms=1500"});
    ExpectCameUpOrReportedClearly(run);

    const std::string log = dir.Read(DataFile("error.log"));
    EXPECT_EQ(std::string::npos, log.find("previous run"));
    std::istringstream lines(log);
    // Every line left in the log must carry a stamp with a non-empty message.
    for (std::string line; std::getline(lines, line);)
        EXPECT_FALSE(StampedMessage(line).value_or("").empty()) << line;
    // LanguageID is already set, so the program must not ask for the language.
    EXPECT_EQ(std::string::npos, run.err.find("Language")) << "no language dialog expected";
}

TEST_F(GuiSmokeTest, RunsOnTheVirtualDigitizer)
{
    dir.Write(DataFile("config.ini"), "[Config]\nLanguageID=89\n");
    const Outcome run = Start({"--virtual-digitizer", "--exit-after-ms=2000"});
    ExpectCameUpOrReportedClearly(run);
    // Closing the window writes the settings back.
    if (run.code == 0) {
        EXPECT_NE(std::string::npos, dir.Read(DataFile("config.ini")).find("[Uniform]\nEnable=0")) << run.err;
    }
}

TEST_F(GuiSmokeTest, FirstStartAsksForTheLanguageAndStoresIt)
{
    // No config.ini exists yet, so this is a first start. The language question must appear, and
    // its answer must be stored.
    const Outcome run = Start({"--exit-after-ms=1500"});
    ExpectCameUpOrReportedClearly(run);
    EXPECT_NE(std::string::npos, run.err.find("Language")) << run.err;
    EXPECT_NE(std::string::npos, dir.Read(DataFile("config.ini")).find("LanguageID=60"));
}

TEST_F(GuiSmokeTest, SecondInstanceEndsSilently)
{
    dir.Write(DataFile("config.ini"), "[Config]\nLanguageID=60\n");
    std::filesystem::create_directories(dir.Path() / "home");
    // This test process holds the lock that a running kadrix would hold.
    wxSingleInstanceChecker running("kadrix-" + wxGetUserId(), dir.File("home"));
    // Guards against a lock left over in the fresh home; otherwise the test below would prove
    // nothing.
    ASSERT_FALSE(running.IsAnotherRunning());

    const Outcome run = Start({"--exit-after-ms=1500"});
    ASSERT_TRUE(run.exited);
    // The second instance must fail quietly: nonzero exit, empty standard error, and no log file
    // created.
    EXPECT_NE(0, run.code);
    EXPECT_EQ("", run.err);
    EXPECT_FALSE(Exists(DataFile("error.log")));
}

TEST_F(GuiSmokeTest, UnwritableLogGoesToStandardError)
{
    dir.Write(DataFile("config.ini"), "[Config]\nLanguageID=60\n");
    std::filesystem::create_directories(dir.Path() / DataFile("error.log"));  // a folder: cannot be opened
    const Outcome run = Start({"--exit-after-ms=1500"});
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_NE(std::string::npos, run.err.find("the log goes to standard error")) << run.err;
    // On a connection failure, the device error must reach standard error, since the log cannot be
    // written.
    if (run.code != 0) {
        EXPECT_TRUE(run.err.find("GetLenscore() failed!") != std::string::npos ||
                    run.err.find("Could not find specified device!") != std::string::npos)
            << run.err;
    }
}

TEST(ProgramOptions, UnknownOptionPrintsUsageAndFails)
{
    // Runs without the test environment. Option errors are found before any window or display is
    // needed.
    const ProgramResult run = RunProgram({KADRIX_BUILD_DIR "/kadrix", "--no-such-option"});
    const std::string out = run.out + run.err;
    EXPECT_EQ(2, run.exitCode);
    EXPECT_NE(std::string::npos, out.find("unknown option '--no-such-option'")) << out;
    EXPECT_NE(std::string::npos, out.find("Usage: kadrix")) << out;
}

}  // namespace
