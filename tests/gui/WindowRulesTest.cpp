// Cleaning, the film check, the bounded start-up waits, the close order, the page slots
// and the About lines, each without a window.
#include "gui/main/AboutText.h"
#include "gui/common/BoundedWait.h"
#include "gui/plan/CleaningState.h"
#include "gui/main/CloseSequence.h"
#include "gui/common/IPanelEvents.h"
#include "gui/main/PanelSwitcher.h"
#include "gui/common/RollFilmCheck.h"

#include <gtest/gtest.h>
#include <wx/sizer.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// OnTick takes whether the transport is idle and the current time. Before Start it reports Idle
// whatever the flag says; after Start it reports Running until an idle tick returns Finished.
TEST(CleaningStateTest, RunsUntilTheTransportIsIdleThenIsIdleAgain)
{
    CleaningState cleaning;
    const Clock::time_point t0 = Clock::now();
    EXPECT_EQ(CleaningState::Tick::Idle, cleaning.OnTick(true, t0));
    cleaning.Start(t0);
    EXPECT_EQ(CleaningState::Tick::Running, cleaning.OnTick(false, t0 + 300ms));
    // Five seconds in, the transport reports idle, so cleaning finishes. Later ticks report Idle
    // even when the transport is busy.
    EXPECT_EQ(CleaningState::Tick::Finished, cleaning.OnTick(true, t0 + 5s));
    EXPECT_FALSE(cleaning.Running());
    EXPECT_EQ(CleaningState::Tick::Idle, cleaning.OnTick(false, t0 + 6s));
}

TEST(CleaningStateTest, GivesUpAtTheTimeLimitAndOnDeviceLoss)
{
    CleaningState cleaning;
    const Clock::time_point t0 = Clock::now();
    cleaning.Start(t0);
    // kTimeLimit counts from Start. One millisecond short still reports Running, and exactly at
    // the limit the result is TimedOut, so the limit itself already counts as expired.
    EXPECT_EQ(CleaningState::Tick::Running, cleaning.OnTick(false, t0 + CleaningState::kTimeLimit - 1ms));
    EXPECT_EQ(CleaningState::Tick::TimedOut, cleaning.OnTick(false, t0 + CleaningState::kTimeLimit));
    EXPECT_FALSE(cleaning.Running());

    // Abort returns whether a cleaning was running. After an Abort, ticks report Idle, just as
    // after a timeout.
    EXPECT_FALSE(cleaning.Abort()) << "nothing ran";
    cleaning.Start(t0);
    EXPECT_TRUE(cleaning.Abort());
    EXPECT_EQ(CleaningState::Tick::Idle, cleaning.OnTick(false, t0 + 1s));
}

// Feeds the film check one read every 10 ms from `bits` (the last value repeats) and
// returns the verdict with the time it took.
std::pair<RollFilmCheck::Verdict, std::chrono::milliseconds> RunFilmCheck(
    const std::vector<int>& bits, std::chrono::milliseconds filmGone = RollFilmCheck::kFilmGone,
    std::chrono::milliseconds patience = RollFilmCheck::kPatience)
{
    const Clock::time_point t0 = Clock::now();
    RollFilmCheck check(t0, filmGone, patience);
    // The index clamps at the last element, so the vector's tail repeats for as long as the check
    // stays Pending. The loop has no other exit, so a check that never decides would hang the
    // test.
    for (size_t i = 0;; ++i) {
        const auto now = t0 + std::chrono::milliseconds(10 * i);
        const auto verdict = check.Feed(bits[std::min(i, bits.size() - 1)], now);
        if (verdict != RollFilmCheck::Verdict::Pending)
            return {verdict, std::chrono::duration_cast<std::chrono::milliseconds>(now - t0)};
    }
}

TEST(RollFilmCheckTest, FilmBitDecidesAfterItsTimes)
{
    // With the default times, film present throughout decides Present at 810 ms. A film lost after
    // the first read decides Absent at 410 ms, and a read that fails gives the same result as a 0.
    const auto loaded = RunFilmCheck({1});
    EXPECT_EQ(RollFilmCheck::Verdict::Present, loaded.first);
    EXPECT_EQ(810ms, loaded.second);

    const auto once = RunFilmCheck({1, 0});  // 1 only in the first read
    EXPECT_EQ(RollFilmCheck::Verdict::Absent, once.first);
    EXPECT_EQ(410ms, once.second);

    const auto failing = RunFilmCheck({-1});  // a failed read counts as no film
    EXPECT_EQ(RollFilmCheck::Verdict::Absent, failing.first);
    EXPECT_EQ(410ms, failing.second);
}

TEST(RollFilmCheckTest, CalibrationGateLimits)
{
    // The calibration's empty gate: 800 ms without film within 1600 ms.
    const auto loaded = RunFilmCheck({1}, 800ms, 1600ms);
    EXPECT_EQ(RollFilmCheck::Verdict::Present, loaded.first);
    EXPECT_EQ(1610ms, loaded.second);
    // Reads 0 to 69 come at 0 to 690 ms and show film; read 70 at 700 ms is the first 0. After 800
    // ms without film, Absent comes at 1500 ms, before the patience runs out.
    std::vector<int> takenOut(70, 1);  // film for the first 700 ms
    takenOut.push_back(0);
    const auto empty = RunFilmCheck(takenOut, 800ms, 1600ms);
    EXPECT_EQ(RollFilmCheck::Verdict::Absent, empty.first);
    EXPECT_EQ(1500ms, empty.second);
}

TEST(BoundedWaitTest, EndsWhenDoneOrAtTheLimit)
{
    int asked = 0;
    std::chrono::milliseconds slept{0};
    // The injected sleep only adds up the pauses, so the test measures the waiting without really
    // sleeping.
    const auto sleep = [&slept](std::chrono::milliseconds pause) { slept += pause; };

    // Done on the third ask: two pauses of 10 ms came between the asks, and none came after the
    // success.
    EXPECT_TRUE(BoundedWait::Until([&asked] { return ++asked == 3; }, 1s, 10ms, sleep));
    EXPECT_EQ(3, asked);
    EXPECT_EQ(20ms, slept);

    asked = 0;
    slept = 0ms;
    // Never done: asks at 0, 10, ... 100 ms make 11 asks with 10 pauses, so the limit itself is
    // asked once more before the wait gives up.
    EXPECT_FALSE(BoundedWait::Until([&asked] { return ++asked < 0; }, 100ms, 10ms, sleep));
    EXPECT_EQ(11, asked) << "asked at 0, 10, ... 100 ms";
    EXPECT_EQ(100ms, slept);

    asked = 0;
    EXPECT_TRUE(BoundedWait::Until([&asked] { return ++asked > 0; }, 0ms, 10ms, sleep)) << "asked at least once";
}

TEST(CloseSequenceTest, StepsRunOnceInTheirOrder)
{
    // Recorder logs each step's name, so the test checks both the order and that a second Run
    // calls no step at all.
    struct Recorder : CloseSequence::Steps {
        std::vector<std::string> calls;
        void EndPageRuns() override { calls.push_back("runs"); }
        void ClearPreviewControl() override { calls.push_back("preview"); }
        void CloseGraphAndWait() override { calls.push_back("graph"); }
        void TellPagesClosing() override { calls.push_back("pages"); }
        void SaveUnsavedPlan() override { calls.push_back("plan"); }
        void SaveSettings() override { calls.push_back("settings"); }
        void DestroyWindow() override { calls.push_back("destroy"); }
    } steps;
    CloseSequence closing;
    EXPECT_TRUE(closing.Run(steps));
    EXPECT_FALSE(closing.Run(steps)) << "close box and Exit together close once";
    // Runs end while the graph is open, so a capture leaves the digitizer in preview mode.
    EXPECT_EQ((std::vector<std::string>{"runs", "preview", "graph", "pages", "plan", "settings", "destroy"}), steps.calls);
}

// Appends "name event" to a shared log, so the order of calls across pages can be compared. The
// log is held by reference and must outlive the page.
struct RecordingPage : IPanelEvents {
    explicit RecordingPage(std::vector<std::string>& log, std::string name) : log(log), name(std::move(name)) {}
    void OnPanelShown() override { log.push_back(name + " shown"); }
    void OnAppClosing() override { log.push_back(name + " closing"); }
    void OnDeviceRemoved() override { log.push_back(name + " removed"); }
    std::vector<std::string>& log;
    std::string name;
};

TEST(PanelSwitcherTest, EmptySlotsAndSlotsOutsideTheRangeShowNothing)
{
    std::vector<std::string> log;
    RecordingPage plan(log, "plan"), movie(log, "movie");
    wxBoxSizer area(wxVERTICAL);
    PanelSwitcher switcher(&area);
    // Place refuses slot 7.
    EXPECT_FALSE(switcher.Place(7, nullptr, &plan));
    EXPECT_TRUE(switcher.Place(PanelSwitcher::kPlan, nullptr, &plan));
    EXPECT_TRUE(switcher.Place(PanelSwitcher::kMovie, nullptr, &movie));
    // Each listed slot is either empty or outside the range, so Show returns false every time and
    // Shown stays kNone.
    for (int slot : {-1, 0, 2, 3, 4, 6, 7})
        EXPECT_FALSE(switcher.Show(slot)) << slot;
    EXPECT_EQ(PanelSwitcher::kNone, switcher.Shown());

    switcher.DeviceRemoved();  // before any page is shown: nobody hears of it
    switcher.ForEach([](IPanelEvents& page) { page.OnAppClosing(); });
    // ForEach visits the pages in slot order, and movie comes before plan here, so kMovie is a
    // lower slot than kPlan.
    EXPECT_EQ((std::vector<std::string>{"movie closing", "plan closing"}), log) << "slot order";

    // Without a sizer, no slot can be shown.
    PanelSwitcher noArea(nullptr);
    EXPECT_FALSE(noArea.CanShow(PanelSwitcher::kPlan));
}

TEST(AboutTextTest, LinesAndFormats)
{
    // Hole width prints thousandths with three decimals, so 523 becomes 0.523 and 0 becomes 0.000.
    // Duration prints hh:mm:ss, so 3661 s becomes 01:01:01.
    EXPECT_EQ("2.003", AboutText::Firmware(0x2003));
    EXPECT_EQ("1.011", AboutText::Firmware(0x100B));
    EXPECT_EQ("0.523", AboutText::HoleWidth(523));
    EXPECT_EQ("12.345", AboutText::HoleWidth(12345));
    EXPECT_EQ("0.000", AboutText::HoleWidth(0));
    EXPECT_EQ("01:01:01", AboutText::Duration(3661));
    EXPECT_EQ("2.2(C1)", AboutText::Version(1));

    // Description joins "Label: value" lines with newlines. The two capture lines appear only when
    // captureShown is set; 75 s becomes 00:01:15.
    AboutText::Values values;
    values.firmware = 0x2003;
    values.serial = "KX2861000001";
    values.dpi = 5400;
    values.holeWidth = 1000;
    EXPECT_EQ("Firmware: 2.003\nSN: KX2861000001\nDPI: 5400\nHole: 1.000", AboutText::Description(values));
    values.captureShown = true;
    values.capturedFrames = 42;
    values.capturedSeconds = 75;
    EXPECT_EQ("Firmware: 2.003\nSN: KX2861000001\nDPI: 5400\nHole: 1.000\nCaptured frames: 42\nCaptured time: 00:01:15",
              AboutText::Description(values));
}

TEST(AboutTextTest, ValuesThatCouldNotBeReadShowAsUnknown)
{
    struct Case {
        long dpi;
        int hole;
        const char* expected;
    };
    // Both -1 (a failed read) and 0 print as unknown, and DPI and hole width are each judged on
    // their own.
    const Case cases[] = {
        {-1, -1, "DPI: unknown\nHole: unknown"},  // both reads failed
        {0, 0, "DPI: unknown\nHole: unknown"},    // no digitizer
        {-1, 523, "DPI: unknown\nHole: 0.523"},
        {5400, -1, "DPI: 5400\nHole: unknown"},
    };
    for (const Case& c : cases) {
        AboutText::Values values;
        values.firmware = 0x2003;
        values.serial = "KX2861000001";
        values.dpi = c.dpi;
        values.holeWidth = c.hole;
        EXPECT_EQ(wxString("Firmware: 2.003\nSN: KX2861000001\n") + c.expected, AboutText::Description(values))
            << c.dpi << " " << c.hole;
    }
}

}  // namespace
