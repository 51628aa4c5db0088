// The start-up pieces that run without a window: options, the program log, the
// notification route to the GUI thread and the keep-awake request.
#include "app/CommandLine.h"
#include "app/ErrorLog.h"
#include "app/KeepAwake.h"
#include "app/LenscoreNotifier.h"
#include "LogCapture.h"
#include "StampedLine.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/log.h>

#include <cstdlib>
#include <optional>
#include <sstream>
#include <thread>

#include <ostream>

namespace {

// One parse case: its arguments, whether Parse must succeed, and the flag and exit delay expected
// on success, with -1 standing for no delay given.
struct Options {
    const char* name;
    std::vector<std::string> args;
    bool ok;
    bool virtualDigitizer;
    int exitAfterMs;
};
// Lets a failing case be printed by its name rather than as raw bytes.
void PrintTo(const Options& value, std::ostream* out)
{
    *out << value.name;
}

class CommandLineTest : public testing::TestWithParam<Options> {};

TEST_P(CommandLineTest, Parses)
{
    CommandLine options;
    std::string error;
    // Parse returns its success and reports a failure through error; the next check demands the
    // error text be empty exactly when parsing succeeds.
    EXPECT_EQ(GetParam().ok, options.Parse(GetParam().args, error)) << error;
    EXPECT_EQ(GetParam().ok, error.empty());
    // The flag and delay of failing cases are never compared.
    if (GetParam().ok) {
        EXPECT_EQ(GetParam().virtualDigitizer, options.virtualDigitizer);
        EXPECT_EQ(GetParam().exitAfterMs, options.exitAfterMs);
    }
}

// The last argument names each generated test after its case, so a failure reads as, for example,
// Args/CommandLineTest.Parses/ExitAfter.
INSTANTIATE_TEST_SUITE_P(
    Args, CommandLineTest,
    testing::Values(Options{"None", {}, true, false, -1},
                    Options{"Virtual", {"--virtual-digitizer"}, true, true, -1},
                    Options{"ExitAfter", {"--exit-after-ms=250", "--virtual-digitizer"}, true, true, 250},
                    Options{"Unknown", {"--bogus"}, false, false, -1},
                    Options{"Positional", {"film.avi"}, false, false, -1},
                    Options{"ExitAfterNotANumber", {"--exit-after-ms=soon"}, false, false, -1},
                    Options{"ExitAfterNegative", {"--exit-after-ms=-5"}, false, false, -1},
                    Options{"MissingScenario", {"--virtual-digitizer=/no/such/scenario.ini"}, false, false, -1},
                    Options{"EmptyScenario", {"--virtual-digitizer="}, false, false, -1},
                    Options{"FreeSpaceFile", {"--free-space-file=free.txt"}, true, false, -1},
                    Options{"FreeSpaceWithoutFile", {"--free-space-file="}, false, false, -1}),
    [](const testing::TestParamInfo<Options>& info) { return info.param.name; });

TEST(CommandLine, ScenarioBecomesAnAbsolutePathInTheEnvironment)
{
    TempDir dir;
    dir.Write("jam.ini", "[Fault]\n");
    // The scenario path is relative, so the working folder is moved into the scratch folder for
    // Parse and restored before Apply; the environment still holding the scratch folder's file
    // shows the path was made absolute while parsing.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());

    CommandLine options;
    std::string error;
    ASSERT_TRUE(options.Parse({"--virtual-digitizer=./jam.ini"}, error)) << error;
    std::filesystem::current_path(previous);
    options.Apply();
    EXPECT_EQ(dir.File("jam.ini"), std::getenv(CommandLine::kVirtualDigitizerVariable));

    // Without a scenario the variable holds "1"; it is unset at the end so later tests don't see
    // it.
    CommandLine plain;
    ASSERT_TRUE(plain.Parse({"--virtual-digitizer"}, error));
    plain.Apply();
    EXPECT_STREQ("1", std::getenv(CommandLine::kVirtualDigitizerVariable));
    unsetenv(CommandLine::kVirtualDigitizerVariable);
}

TEST(CommandLine, UsageNamesTheOptions)
{
    const std::string usage = CommandLine::Usage("kadrix");
    EXPECT_NE(std::string::npos, usage.find("--virtual-digitizer[=SCENARIO]"));
    EXPECT_NE(std::string::npos, usage.find("--exit-after-ms=N"));
}

// Every line: the logging facility's time stamp, then the message.
void ExpectStampedLines(const std::string& text, const std::vector<std::string>& messages)
{
    // Every line must carry a stamp; the messages are compared as an ordered list, so a missing,
    // extra or reordered line fails.
    std::vector<std::string> got;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const std::optional<std::string> message = StampedMessage(line);
        ASSERT_TRUE(message) << line;
        got.push_back(*message);
    }
    EXPECT_EQ(messages, got);
}

TEST(ErrorLog, TruncatesAndKeepsEarlyRecordsFirst)
{
    TempDir dir;
    dir.Write("error.log", "a line of the previous run\n");
    {
        ErrorLog log;
        // Hold keeps the records logged before Open, and Open writes them first into the truncated
        // file; the debug record and the one after Close must not appear.
        log.Hold();
        wxLogStatus("before the file");
        wxLogDebug("dropped");
        ASSERT_TRUE(log.Open(dir.File("error.log")));
        wxLogStatus("after %d", 2);
        log.Close();
        wxLogStatus("not in the file");
    }
    ExpectStampedLines(dir.Read("error.log"), {"before the file", "after 2"});
}

TEST(ErrorLog, UnopenableFileFallsBackToStandardError)
{
    TempDir dir;
    ErrorLog log;
    // Standard error is captured before Open so the record logged after the failed Open can be
    // found there.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(log.Open(dir.File("missing/folder/error.log")));
    wxLogStatus("still logged");
    log.Close();
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("still logged"));
}

// Receives notifications and notes the thread they arrive on.
class Receiver : public ILenscoreEvent {
public:
    void OnDeviceLost() override { Note("lost"); }
    void OnGraphClosed() override { Note("closed"); }
    void OnCaptureStep(int32_t step) override { Note("step " + std::to_string(step)); }
    void OnCaptureDone(bool success, int32_t source) override
    {
        Note("done " + std::to_string(success) + " " + std::to_string(source));
    }

    std::vector<std::string> calls;
    bool allOnMainThread = true;

private:
    // Stores the call and clears allOnMainThread for good once any call arrives off the main
    // thread.
    void Note(const std::string& call)
    {
        calls.push_back(call);
        allOnMainThread = allOnMainThread && wxThread::IsMain();
    }
};

TEST(LenscoreNotifier, DeliversOnTheGuiThreadInPostingOrder)
{
    Receiver receiver;
    LenscoreNotifier notifier(receiver);
    const LenscoreNotifyTarget* target = notifier.Target();
    // The other thread uses only the plain target: the post function and the context it is called
    // with.
    std::thread library([target] {
        target->post(target->context, MSG_CAPTURE_STEP, 0, 1);
        target->post(target->context, MSG_CAPTURE_STEP, 0, 6);
        target->post(target->context, MSG_CAPTURE_DONE, 1, 0);
        target->post(target->context, 0x0C7F, 0, 0);  // unknown: dropped
        target->post(target->context, MSG_DEVICE_LOST, 0, 0);
        target->post(target->context, MSG_GRAPH_CLOSED, 0, 0);
    });
    // Joining first means every post has returned, so an empty call list shows nothing was
    // delivered during posting.
    library.join();
    EXPECT_TRUE(receiver.calls.empty());  // nothing is called on the posting thread

    // Delivery happens only when pending events are processed here; the calls come in posting
    // order with the unknown code skipped.
    wxAppConsole::GetInstance()->ProcessPendingEvents();
    const std::vector<std::string> want = {"step 1", "step 6", "done 1 0", "lost", "closed"};
    EXPECT_EQ(want, receiver.calls);
    EXPECT_TRUE(receiver.allOnMainThread);
}

TEST(LenscoreNotifier, QueuedMessagesDieWithTheNotifier)
{
    Receiver receiver;
    {
        LenscoreNotifier notifier(receiver);
        // The message is queued and the notifier destroyed before events are processed, so nothing
        // may reach the receiver afterwards.
        notifier.Target()->post(notifier.Target()->context, MSG_DEVICE_LOST, 0, 0);
    }
    wxAppConsole::GetInstance()->ProcessPendingEvents();
    EXPECT_TRUE(receiver.calls.empty());
}

TEST(KeepAwake, MissingBusesAreLoggedAndReleaseIsSafe)
{
    LogCapture log;
    KeepAwake awake;
    // Acquire must report success exactly when at least one of the two holds was taken, and any
    // hold not taken must leave a log message.
    const bool held = awake.Acquire();
    EXPECT_EQ(held, awake.HoldsSleepLock() || awake.HoldsScreenSaver());
    if (!awake.HoldsSleepLock() || !awake.HoldsScreenSaver()) {
        EXPECT_FALSE(log.messages.empty());
    }
    awake.Release();
    EXPECT_FALSE(awake.HoldsSleepLock());
    EXPECT_FALSE(awake.HoldsScreenSaver());
    // A second Release with nothing held must be accepted.
    awake.Release();
}

}  // namespace
