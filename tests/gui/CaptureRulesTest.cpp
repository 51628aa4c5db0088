// The film capture page's rules without the page: the state table, the elapsed-time text,
// the disk check before a capture and what reaches the page while a run ends or it leaves.
#include "app/CaptureSession.h"
#include "gui/capture/AbortAnswer.h"
#include "gui/capture/CaptureDiskCheck.h"
#include "gui/capture/CapturePageFlow.h"
#include "gui/capture/CaptureUiState.h"
#include "gui/capture/ExposureSettle.h"
#include "gui/capture/FormatDuration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The run may end while "Do you want to abort this capture?" is open: then neither answer
// presses the button again or shows "Stopping..." on a page with no run.
TEST(AbortAnswerTest, TheAnswerCountsOnlyWhileTheRunGoesOn)
{
    struct Case {
        bool yes, runGoing;
        AbortAnswer::Step step;
    };
    const Case cases[] = {
        {true, true, AbortAnswer::Step::StopRun},
        {false, true, AbortAnswer::Step::KeepRunning},
        {true, false, AbortAnswer::Step::RunEnded},
        {false, false, AbortAnswer::Step::RunEnded},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.step, AbortAnswer::After(c.yes, c.runGoing)) << c.yes << " " << c.runGoing;
}

TEST(CaptureStateTableTest, EveryStateSetsItsRow)
{
    struct Case {
        CaptureUiState state;
        bool autoBrightness;
        bool editing, move, white, toggle;
        std::string label;
        bool settings, slider, backNext, exit;
    };
    const Case cases[] = {
        {CaptureUiState::Ready, false, true, true, true, false, "Capture", true, true, true, true},
        {CaptureUiState::Ready, true, true, true, true, false, "Capture", true, false, true, true},
        {CaptureUiState::Capturing, false, false, false, false, true, "Initialize...", false, false, true, false},
        {CaptureUiState::Offline, false, false, false, false, false, "Capture", false, false, true, true},
        {CaptureUiState::DeviceBusy, false, false, false, false, false, "Capture", false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.state));
        const CaptureControls row = CaptureControls::For(c.state, c.autoBrightness);
        EXPECT_EQ(c.editing, row.overlayEditing);
        EXPECT_EQ(c.move, row.moveButtons);
        EXPECT_EQ(c.white, row.whiteTone);
        EXPECT_EQ(c.toggle, row.captureToggle);
        EXPECT_EQ(c.label, row.toggleLabel);
        EXPECT_EQ(c.settings, row.settings);
        EXPECT_EQ(c.slider, row.brightnessSlider);
        EXPECT_EQ(c.backNext, row.backNext);
        EXPECT_EQ(c.exit, row.mainExit);
    }
}

TEST(FormatDurationTest, HoursMinutesSeconds)
{
    const std::pair<long long, const char*> cases[] = {
        {0, "00:00:00"},          {999, "00:00:00"},          {1000, "00:00:01"},
        {59999, "00:00:59"},      {60000, "00:01:00"},        {3599999, "00:59:59"},
        {3600000, "01:00:00"},    {(99LL * 3600 + 61) * 1000, "99:01:01"},
        {100LL * 3600000, "100:00:00"},
    };
    for (const auto& [ms, text] : cases)
        EXPECT_EQ(text, FormatDuration(ms)) << ms;
}

// Answers the question as told and records what was shown.
struct ScriptedPrompt : CaptureDiskCheck::Prompt {
    bool answer = true;
    int asked = 0;
    int refused = 0;
    bool AskContinue() override
    {
        ++asked;
        return answer;
    }
    void TellRefused() override { ++refused; }
};

TEST(CaptureDiskCheckTest, AsksUnderTwelveAndRefusesUnderFive)
{
    struct Case {
        double free;
        bool answer;
        bool passes;
        int asked, refused;
    };
    const Case cases[] = {
        {500.0, false, true, 0, 0}, {12.0, false, true, 0, 0},  {11.99, true, true, 1, 0},
        {11.99, false, false, 1, 0}, {5.0, true, true, 1, 0},   {4.99, true, false, 1, 1},
        {4.99, false, false, 1, 0},  {0.0, true, false, 1, 1},
        {-1.0, false, true, 0, 0},  // unreadable: the capture is not blocked
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.free << " GiB, answer " << c.answer);
        ScriptedPrompt prompt;
        prompt.answer = c.answer;
        EXPECT_EQ(c.passes, CaptureDiskCheck::Passes(c.free, prompt));
        EXPECT_EQ(c.asked, prompt.asked);
        EXPECT_EQ(c.refused, prompt.refused);
    }
}

TEST(CaptureDiskCheckTest, TheFreeSpaceSeamReplacesTheVolume)
{
    CaptureSession::SetFreeSpaceQuery([](const wxString&) { return 3.5; });
    EXPECT_DOUBLE_EQ(3.5, CaptureSession::FreeGiB("/"));
    CaptureSession::SetFreeSpaceQuery(nullptr);
    EXPECT_GE(CaptureSession::FreeGiB("/"), 0.0);
}

}  // namespace

namespace {

TEST(ExposureSettleTest, SendsAtOnceAndSearchesAfterQuiet)
{
    using ms = std::chrono::milliseconds;
    struct Pass {
        int at;  // ms
        bool pending;
        int changes;
        bool send, search;
    };
    // A slider drag of three steps, then quiet; a pending search holds everything back.
    const Pass passes[] = {
        {0, false, 0, false, false},   {10, false, 1, true, false},   {20, false, 2, true, false},
        {100, false, 0, false, false}, {170, false, 0, false, false}, {171, false, 0, false, true},
        {300, false, 0, false, false}, {310, true, 3, false, false},  {320, false, 1, true, false},
        {330, true, 0, false, false},  {600, true, 0, false, false},  {610, false, 0, false, false},
        {761, false, 0, false, true},
    };
    ExposureSettle settle;
    const auto start = ExposureSettle::Clock::time_point{} + std::chrono::hours(1);
    for (const Pass& p : passes) {
        const ExposureSettle::Action action = settle.Pass(p.pending, p.changes, start + ms(p.at));
        EXPECT_EQ(p.send, action.send) << p.at;
        EXPECT_EQ(p.search, action.requestSearch) << p.at;
    }
}

}  // namespace

namespace {

// Every capture event asks about a flagged jam: within one run it is told once, never for a
// run that has ended or that leaving or closing stopped, and again in the next run.
TEST(CapturePageFlowTest, AJamIsToldOncePerRunWhileItGoesOn)
{
    enum class Step { RunStarted, StopIssued, Ask, AskEnded };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::vector<bool> told;  // one answer per Ask or AskEnded
    };
    const Case cases[] = {
        {"flag seen by several events", {Step::RunStarted, Step::Ask, Step::Ask, Step::Ask}, {true, false, false}},
        {"flag left over after the run", {Step::RunStarted, Step::AskEnded}, {false}},
        {"run stopped by leaving", {Step::RunStarted, Step::StopIssued, Step::Ask}, {false}},
        {"next run", {Step::RunStarted, Step::Ask, Step::RunStarted, Step::Ask}, {true, true}},
        {"next run after a stop", {Step::RunStarted, Step::StopIssued, Step::RunStarted, Step::Ask}, {true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CapturePageFlow flow;
        std::vector<bool> told;
        for (Step step : c.steps) {
            if (step == Step::RunStarted)
                flow.RunStarted();
            else if (step == Step::StopIssued)
                flow.StopIssued();
            else
                told.push_back(flow.TellJam(step == Step::Ask));
        }
        EXPECT_EQ(c.told, told);
    }
}

// The page opens the digitizer again after a run or an unplug only while it is shown and
// staying, and never while an opening is still going on.
TEST(CapturePageFlowTest, ThePreviewOpensAgainOnlyOnAPageThatStays)
{
    struct Case {
        const char* what;
        bool stopped, leaving, opening, shown;
        bool reopen;     // after a run that closed the graph
        bool reconnect;  // a watch tick after an unplug, no run going
    };
    const Case cases[] = {
        {"shown, nothing going on", false, false, false, true, true, true},
        {"hidden", false, false, false, false, false, false},
        {"the run was stopped by Back or Next", true, false, false, true, false, true},
        {"leaving", false, true, false, true, false, false},
        {"opening already", false, false, true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CapturePageFlow flow;
        flow.RunStarted();
        if (c.stopped)
            flow.StopIssued();
        if (c.leaving)
            flow.Leaving();
        if (c.opening)
            flow.OpeningStarted();
        EXPECT_EQ(c.reopen, flow.ReopenAfterRun(true, c.shown));
        EXPECT_FALSE(flow.ReopenAfterRun(false, c.shown));
        EXPECT_EQ(c.reconnect, flow.MayReconnect(true, false, c.shown));
        EXPECT_FALSE(flow.MayReconnect(true, true, c.shown));
        EXPECT_FALSE(flow.MayReconnect(false, false, c.shown));
        EXPECT_EQ(!c.opening, flow.WatchPreview());
    }
}

TEST(CapturePageFlowTest, ShowingThePageEndsTheLeavingAndAnOpeningEndsItself)
{
    CapturePageFlow flow;
    flow.Leaving();
    flow.OpeningStarted();
    EXPECT_FALSE(flow.MayReconnect(true, false, true));
    flow.Shown();
    EXPECT_FALSE(flow.MayReconnect(true, false, true));
    flow.OpeningEnded();
    EXPECT_TRUE(flow.MayReconnect(true, false, true));
    EXPECT_TRUE(flow.ReopenAfterRun(true, true));
    // The jam told in a run is what the run's end asks about; a new run starts without it.
    flow.RunStarted();
    EXPECT_TRUE(flow.TellJam(true));
    EXPECT_TRUE(flow.JamTold());
    flow.RunStarted();
    EXPECT_FALSE(flow.JamTold());
}

}  // namespace
