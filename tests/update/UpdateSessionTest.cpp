// One update run from update mode to the scanner's return, with a real worker on fake drive
// folders, a scripted scanner and progress, and (where six minutes must pass) a clock that
// needs no waiting.
#include "FakeDrive.h"
#include "ParamName.h"
#include "TestTar.h"

#include "update/UpdateSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <ostream>

namespace {

using Ms = UpdateSession::Ms;
using Result = UpdateSession::Result;
using Strings = std::vector<std::string>;

class ScriptedScanner : public IUpdateDevice {
public:
    bool EnterUpdateMode() override
    {
        ++entered;
        return acceptsUpdateMode;
    }
    bool RedetectDevice() override
    {
        ++looks;
        // With backAfterLooks = 2, the first two looks fail and the third succeeds, hence the 3
        // looks expected after a return; 0 makes the first look succeed.
        return backAfterLooks >= 0 && looks > backAfterLooks;
    }
    bool ReadFirmwareVersion(int& version) override
    {
        ++reads;
        // The version is written even when it is -1, so callers must go by the return value.
        version = firmwareBack;
        return firmwareBack >= 0;
    }

    bool acceptsUpdateMode = true;
    int backAfterLooks = -1;  // -1: never comes back
    int firmwareBack = 0x200A;  // reported once back; -1: does not answer
    int reads = 0;
    int entered = 0;
    int looks = 0;
};

class ScriptedProgress : public IUpdateProgress {
public:
    bool Update(int value) override
    {
        values.push_back(value);
        // With abortAtUpdate = 3, three updates pass and the fourth returns false. With
        // abortWhenReconnecting, the first update after Reconnecting aborts. Once aborted, every
        // later update also returns false.
        if ((abortAtUpdate >= 0 && static_cast<int>(values.size()) > abortAtUpdate) ||
            (abortWhenReconnecting && reconnecting))
            aborted = true;
        return !aborted;
    }
    void Yield() override { ++yields; }
    void Close() override { ++closes; }
    void Reconnecting() override { reconnecting = true; }

    int abortAtUpdate = -1;
    bool abortWhenReconnecting = false;
    bool aborted = false;
    bool reconnecting = false;
    std::vector<int> values;
    int yields = 0;
    int closes = 0;
};

// Sleep advances Now by the requested duration without waiting, so minutes of real limits pass at
// once, and now ends up holding the total time the session slept.
class InstantClock : public UpdateSession::Clock {
public:
    Ms Now() override { return now; }
    void Sleep(Ms duration) override { now += duration; }
    Ms now{0};
};

class UpdateSessionTest : public testing::Test {
protected:
    void SetUp() override
    {
        package = TarArchive(UpdatePackageEntries("V2.010"));
        work.Write("package.tar", package);
        // The package is built for V2.010 and offered is parsed from "2.010", so the drive
        // receives the version the session expects back.
        ASSERT_TRUE(FirmwareVersion::FromPackageText("2.010", offered));
    }
    // Short pauses on the real clock; the limits stay out of reach.
    UpdateSession Session(const FakeDrive* drive)
    {
        UpdateSession session(scanner, progress);
        // Only the poll and settle intervals are shortened; the default limits stay in force, so a
        // drive that is present at once is served within milliseconds.
        UpdateSession::Timings quick;
        quick.copyPoll = Ms(2);
        quick.reconnectPoll = Ms(5);
        quick.reconnectSettle = Ms(5);
        quick.slice = Ms(2);
        session.SetTimings(quick);
        // The lister hands out the fake drive's root, or nothing for nullptr, on every call;
        // listings counts the calls so tests can check whether drives were looked for at all.
        session.SetDriveLister([this, drive] {
            ++listings;
            return drive ? Strings{drive->Root()} : Strings{};
        });
        return session;
    }
    void ExpectProgressInRange() const
    {
        // The test requires every progress value to lie within 0..99 and Close to run exactly
        // once.
        ASSERT_FALSE(progress.values.empty());
        EXPECT_GE(*std::min_element(progress.values.begin(), progress.values.end()), 0);
        EXPECT_LE(*std::max_element(progress.values.begin(), progress.values.end()), 99);
        EXPECT_EQ(1, progress.closes);
    }

    TempDir work;
    std::string package;
    FirmwareVersion offered;
    ScriptedScanner scanner;
    ScriptedProgress progress;
    std::atomic<int> listings{0};
};

TEST_F(UpdateSessionTest, RefusedUpdateModeChangesNothing)
{
    FakeDrive drive(work, "drive");
    scanner.acceptsUpdateMode = false;
    // When EnterUpdateMode fails, Run returns before any progress, drive listing or copy.
    const UpdateSession::Outcome outcome = Session(&drive).Run(work.File("package.tar"), offered);
    EXPECT_EQ(Result::NotStarted, outcome.result);
    EXPECT_EQ("The digitizer did not enter update mode. Nothing was changed.", UpdateSession::ResultText(outcome, false));
    EXPECT_TRUE(progress.values.empty());
    EXPECT_EQ(0, progress.closes);
    EXPECT_EQ(0, listings.load());
    EXPECT_TRUE(drive.Left().empty());
}

TEST_F(UpdateSessionTest, PackageReachesTheDriveAndTheScannerComesBack)
{
    FakeDrive drive(work, "drive");
    scanner.backAfterLooks = 2;
    const UpdateSession::Outcome outcome = Session(&drive).Run(work.File("package.tar"), offered);
    EXPECT_EQ(Result::Succeeded, outcome.result);
    EXPECT_EQ(1, scanner.entered);
    // Three looks are two misses and then the return; one firmware read follows.
    EXPECT_EQ(3, scanner.looks);
    EXPECT_EQ(1, scanner.reads);
    EXPECT_EQ(0x200A, outcome.firmwareAfter);
    EXPECT_EQ(package, drive.Package());
    ExpectProgressInRange();
    // The second argument of ResultText only changes the program name at the end of the text.
    EXPECT_EQ("Firmware upgrade has succeeded, please restart the scanner by double-pressing the power button and "
              "click \"OK\" to close the Lumivue KX program.",
              UpdateSession::ResultText(outcome, false));
    EXPECT_EQ("Firmware upgrade has succeeded, please restart the scanner by double-pressing the power button and "
              "click \"OK\" to close the Lumivue KX+ program.",
              UpdateSession::ResultText(outcome, true));
}

TEST_F(UpdateSessionTest, WithoutDriveTheCopyPhaseEndsAfterSixMinutesAndTheWaitIsBounded)
{
    InstantClock clock;
    UpdateSession session = Session(nullptr);
    // Default Timings replace the quick ones set by Session, so the real six-minute and
    // five-minute limits apply, passed instantly by the clock.
    session.SetTimings(UpdateSession::Timings());
    session.SetClock(clock);
    const UpdateSession::Outcome outcome = session.Run(work.File("package.tar"), offered);
    EXPECT_EQ(Result::Failed, outcome.result);
    EXPECT_FALSE(outcome.driveServed);
    EXPECT_TRUE(outcome.reconnectTimedOut);
    EXPECT_FALSE(outcome.aborted);
    // Six minutes of 50 ms polls, then five minutes of looks every three seconds.
    EXPECT_GE(clock.now, Ms(360000 + 300000));
    EXPECT_LE(clock.now, Ms(360000 + 300000 + 3100));
    // 300000 ms / 3000 ms gives 100 looks, all failing because backAfterLooks stays -1. The wait
    // for the scanner happens even though no drive was served.
    EXPECT_EQ(100, scanner.looks);
    ExpectProgressInRange();
    const std::string text = UpdateSession::ResultText(outcome, false).utf8_string();
    // Position 0 means the text begins with "Update failed.".
    EXPECT_EQ(0u, text.find("Update failed.")) << text;
    EXPECT_NE(std::string::npos, text.find("drive did not appear")) << text;
}

TEST_F(UpdateSessionTest, ScannerThatNeverReturnsIsGivenUp)
{
    FakeDrive drive(work, "drive");
    UpdateSession session = Session(&drive);
    UpdateSession::Timings timings;
    // Defaults with short polls and a reconnect limit of 30 ms, so a scanner that never returns is
    // given up after a few 5 ms looks.
    timings.copyPoll = timings.slice = Ms(2);
    timings.reconnectPoll = Ms(5);
    timings.reconnectLimit = Ms(30);
    session.SetTimings(timings);
    const UpdateSession::Outcome outcome = session.Run(work.File("package.tar"), offered);
    // The package was delivered: the person is told so and what to do, not that it failed.
    EXPECT_EQ(Result::NotReconnected, outcome.result);
    EXPECT_TRUE(outcome.reconnectTimedOut);
    EXPECT_EQ(package, drive.Package());
    EXPECT_EQ("The update package was delivered to the digitizer, but the digitizer has not reconnected.\n"
              "Unplug the digitizer and plug it in again.",
              UpdateSession::ResultText(outcome, false));
}

// Once back, the version the scanner reports decides; the package reached the drive in each.
struct ReturnCase {
    const char* name;
    int firmwareBack;
    Result result;
    const char* text;
};

// Lets gtest print the case's name in failure messages instead of the raw struct.
void PrintTo(const ReturnCase& c, std::ostream* out)
{
    *out << c.name;
}

// Each text is a fragment searched for in the result text; the NotInstalled texts print the
// reported version next to the offered 2.010.
const ReturnCase kReturns[] = {
    {"WithThePackagesVersion", 0x200A, Result::Succeeded, "Firmware upgrade has succeeded"},
    {"WithTheOldVersion", 0x2003, Result::NotInstalled,
     "The update package was delivered to the digitizer, but the digitizer came back with firmware 2.003 instead of "
     "2.010: the new firmware was not installed."},
    {"WithAnotherVersion", 0x200B, Result::NotInstalled, "came back with firmware 2.011 instead of 2.010"},
    {"WithoutAnswering", -1, Result::NotReconnected, "has not reconnected"},
};

class UpdateSessionReturnTest : public UpdateSessionTest, public testing::WithParamInterface<ReturnCase> {};

TEST_P(UpdateSessionReturnTest, TheVersionReportedOnceBackDecides)
{
    const ReturnCase& c = GetParam();
    FakeDrive drive(work, "drive");
    // The first look finds the scanner, so exactly one firmware read follows in every case.
    scanner.backAfterLooks = 0;
    scanner.firmwareBack = c.firmwareBack;
    const UpdateSession::Outcome outcome = Session(&drive).Run(work.File("package.tar"), offered);
    EXPECT_EQ(c.result, outcome.result);
    EXPECT_EQ(1, scanner.reads);
    EXPECT_EQ(package, drive.Package());
    const std::string text = UpdateSession::ResultText(outcome, false).utf8_string();
    EXPECT_NE(std::string::npos, text.find(c.text)) << text;
    // The "Update failed." prefix must appear exactly when the result is Failed; none of these
    // cases is Failed, so all four texts must lack it.
    EXPECT_EQ(c.result == Result::Failed, text.find("Update failed.") != std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Returns, UpdateSessionReturnTest, testing::ValuesIn(kReturns), ParamName());

TEST_F(UpdateSessionTest, AbortWhileWaitingForTheDrive)
{
    // With no drive the session keeps polling; the fourth update returns false, which ends the
    // copy phase. The reconnect wait is then skipped (0 looks), yet Close still runs once.
    progress.abortAtUpdate = 3;
    const UpdateSession::Outcome outcome = Session(nullptr).Run(work.File("package.tar"), offered);
    EXPECT_EQ(Result::Failed, outcome.result);
    EXPECT_TRUE(outcome.aborted);
    EXPECT_EQ(0, scanner.looks);
    EXPECT_EQ(1, progress.closes);
    EXPECT_EQ("Update failed.\n\nThe update was aborted.", UpdateSession::ResultText(outcome, false));
}

TEST_F(UpdateSessionTest, AbortWhileWaitingForTheScannerKeepsTheCopyResult)
{
    FakeDrive drive(work, "drive");
    // The abort comes with the first update after Reconnecting, when the copy has already
    // finished, so the outcome keeps the copy's success and reports NotReconnected.
    progress.abortWhenReconnecting = true;
    const UpdateSession::Outcome outcome = Session(&drive).Run(work.File("package.tar"), offered);
    // Delivered, but whether the new firmware runs is not known.
    EXPECT_EQ(Result::NotReconnected, outcome.result);
    EXPECT_TRUE(outcome.aborted);
    EXPECT_TRUE(outcome.copy.Succeeded());
    EXPECT_EQ(package, drive.Package());
}

TEST_F(UpdateSessionTest, FailedCopyIsReportedWithItsReason)
{
    FakeDrive drive(work, "drive");
    scanner.backAfterLooks = 0;
    UpdateSession session = Session(&drive);
    // Reporting 100 free bytes makes the copy fail for lack of space, leaving only
    // UpdateCancel.dat on the drive.
    session.SetFreeSpace([](const std::string&, uint64_t& bytes) {
        bytes = 100;
        return true;
    });
    const UpdateSession::Outcome outcome = session.Run(work.File("package.tar"), offered);
    EXPECT_EQ(Result::Failed, outcome.result);
    EXPECT_EQ((Strings{"UpdateCancel.dat"}), drive.Left());
    const std::string text = UpdateSession::ResultText(outcome, true).utf8_string();
    EXPECT_EQ(0u, text.find("Update failed.\n\n")) << text;
    EXPECT_NE(std::string::npos, text.find("free space")) << text;
}

}  // namespace
