// The film capture page's rules without the page: the state table, the elapsed-time text
// and the disk check before a capture.
#include "app/CaptureSession.h"
#include "gui/capture/AbortAnswer.h"
#include "gui/capture/CaptureDiskCheck.h"
#include "gui/capture/CaptureUiState.h"
#include "gui/capture/ExposureSettle.h"
#include "gui/capture/FormatDuration.h"

#include <gtest/gtest.h>

#include <string>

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
