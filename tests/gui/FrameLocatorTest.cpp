// The frame locating step as a table of status bits, picture counts and search results:
// what it asks of the digitizer and when the frame counts as confirmed.
#include "gui/capture/FrameLocator.h"

#include <gtest/gtest.h>

#include <wx/image.h>

#include <deque>
#include <string>
#include <vector>

namespace {

// Answers searches from a script and writes every call into a log.
class ScriptedDigitizer : public FrameLocator::Digitizer {
public:
    // Takes the next scripted result, or 0 once the script is used up, and fills both rectangles
    // alike: result 2 yields a rectangle starting left of the picture at x = -20, so clipping
    // shows; any other result yields (-1, -1, 1, 1).
    int Search(const wxImage&, wxRect& a, wxRect& b) override
    {
        // Every call appends a word and a space, so a step's expected string reads as the exact
        // order of calls, and an empty string means the digitizer was never touched.
        log += "search ";
        const int result = results.empty() ? 0 : results.front();
        if (!results.empty())
            results.pop_front();
        a = b = result == 2 ? wxRect(-20, 100, 1182, 868) : wxRect(-1, -1, 1, 1);
        return result;
    }
    // The level is written with its sign, so the default level shows up as "lower-30" and the
    // debug options' level as "lower-42".
    void SetConfirmExposure(int level) override { log += "lower" + std::to_string(level) + " "; }
    void RestorePreviewExposure() override { log += "restore "; }
    void MoveFilm(int frames) override { log += "move" + std::to_string(frames) + " "; }
    void ZeroPreviewCount() override { log += "zero "; }
    // Logs the cycle number and "ok" or "ng", so the tests can check which attempts were saved and
    // in which cycle.
    void SaveSearchPicture(const wxImage&, int cycle, bool ok) override
    {
        log += "save" + std::to_string(cycle) + (ok ? "ok " : "ng ");
    }

    std::deque<int> results;
    std::string log;
};

using Outcome = FrameLocator::Outcome;

// One call to Step: the two status bytes and the picture count it is given, the scripted search
// result, and what it must return, log and leave pending.
struct StepCase {
    int noFilm = 0;        // byte 143
    int transport = 0;     // byte 146
    int pictures = 5;      // previewCount
    int searchResult = 0;  // when the step searches
    Outcome outcome;
    std::string calls;
    bool pendingAfter;
};

// A named sequence of steps on one locator, so a search cycle can carry over from step to step;
// pendingBefore calls RequestSearch before the first step.
struct LocatorRun {
    const char* what;
    bool pendingBefore;
    FrameLocator::Options options;
    std::vector<StepCase> steps;
};

// Only bytes 143 and 146 are set; every other byte of the FrameInfo keeps its default.
FrameInfo Status(int noFilm, int transport)
{
    FrameInfo info;
    info.SetByte(143, static_cast<uint8_t>(noFilm));
    info.SetByte(146, static_cast<uint8_t>(transport));
    return info;
}

const FrameLocator::Options kDefault{};
// Differs from the defaults so that a failed cycle moves the film by two frames instead of one.
const FrameLocator::Options kTwoStep{-30, false, false};
// Uses the darker level -42 and also saves the search pictures.
const FrameLocator::Options kDebugSearch{-42, true, true};

TEST(FrameLocatorTest, LocatingCycles)
{
    const Outcome U = Outcome::Unchanged, N = Outcome::Unconfirmed, C = Outcome::Confirmed;
    // From the table: a pending search needs at least 5 pictures; the first attempt of a cycle
    // always searches, lowers the exposure and zeroes the count; the second restores it and
    // confirms only if both attempts found the frame, otherwise it moves the film, except in the
    // third cycle, which ends the search without moving.
    const LocatorRun runs[] = {
        {"nothing pending, film still", false, kDefault, {{0, 0, 9, 2, U, "", false}}},
        {"the digitizer moved the film", false, kDefault, {{0, 0x02, 9, 2, U, "zero ", true}}},
        {"busy is no movement", false, kDefault, {{0, 0x10, 9, 2, U, "", false}}},
        {"no film drops the search", true, kDefault, {{1, 0, 9, 2, U, "", false}}},
        {"film put into the empty gate is located",
         false,
         kDefault,
         {{1, 0, 9, 2, U, "", false}, {0, 0, 0, 2, U, "zero ", true}, {0, 0, 4, 2, N, "", true}}},
        {"settling: four pictures are not enough", true, kDefault, {{0, 0, 4, 2, N, "", true}}},
        {"found twice: confirmed at the lower bound",
         true,
         kDefault,
         {{0, 0, 5, 2, N, "search lower-30 zero ", true}, {0, 0, 5, 2, C, "search restore zero ", false}}},
        {"found, then lost at the darker exposure: one step on",
         true,
         kDefault,
         {{0, 0, 5, 2, N, "search lower-30 zero ", true}, {0, 0, 5, 0, N, "search restore move1 zero ", true}}},
        {"two-frame mode steps two",
         true,
         kTwoStep,
         {{0, 0, 5, 0, N, "search lower-30 zero ", true}, {0, 0, 5, -5, N, "search restore move2 zero ", true}}},
        {"three failed cycles stop the search without a third step",
         true,
         kDefault,
         {{0, 0, 5, 0, N, "search lower-30 zero ", true},
          {0, 0, 5, 0, N, "search restore move1 zero ", true},
          {0, 0, 5, 0, N, "search lower-30 zero ", true},
          {0, 0, 5, 0, N, "search restore move1 zero ", true},
          {0, 0, 5, 0, N, "search lower-30 zero ", true},
          {0, 0, 5, 0, N, "search restore zero ", false},
          {0, 0, 9, 2, U, "", false}}},
        {"a failed cycle, then confirmed",
         true,
         kDefault,
         {{0, 0, 5, 0, N, "search lower-30 zero ", true},
          {0, 0, 5, 0, N, "search restore move1 zero ", true},
          {0, 0, 3, 2, N, "", true},
          {0, 0, 5, 2, N, "search lower-30 zero ", true},
          {0, 0, 5, 2, C, "search restore zero ", false}}},
        {"debug search saves all but the first attempt",
         true,
         kDebugSearch,
         {{0, 0, 5, 2, N, "search lower-42 zero ", true},
          {0, 0, 5, 0, N, "search restore move1 save1ng zero ", true},
          {0, 0, 5, 2, N, "search lower-42 zero ", true},
          {0, 0, 5, 2, C, "search save2ok restore zero ", false}}},
    };
    // The scripted digitizer never looks at the picture, so its size only matters for clipping the
    // found rectangles.
    const wxImage raw(30, 2000);
    for (const LocatorRun& run : runs) {
        SCOPED_TRACE(run.what);
        ScriptedDigitizer digitizer;
        FrameLocator locator(digitizer);
        if (run.pendingBefore)
            locator.RequestSearch();
        for (size_t i = 0; i < run.steps.size(); ++i) {
            const StepCase& step = run.steps[i];
            SCOPED_TRACE(i);
            digitizer.log.clear();
            // Each step gets exactly one scripted result; a second search within the same step
            // would get 0.
            digitizer.results.assign(1, step.searchResult);
            const FrameLocator::Result result =
                locator.Step(Status(step.noFilm, step.transport), step.pictures, raw, run.options);
            EXPECT_EQ(step.outcome, result.outcome);
            EXPECT_EQ(step.calls, digitizer.log);
            EXPECT_EQ(step.pendingAfter, locator.SearchPending());
        }
    }
}

TEST(FrameLocatorTest, FoundRectanglesAreClippedIntoThePictureAndKept)
{
    ScriptedDigitizer digitizer;
    FrameLocator locator(digitizer);
    locator.RequestSearch();
    digitizer.results = {2};
    // A single first attempt already reports found, even though the outcome is only Unconfirmed.
    const FrameLocator::Result result = locator.Step(Status(0, 0), 5, wxImage(1000, 2000), kDefault);
    ASSERT_TRUE(result.found);
    EXPECT_EQ(wxRect(0, 100, 1000, 868), result.rectA);  // (-20, 100, 1182, 868) clipped
    EXPECT_EQ(result.rectA, locator.SearchRectA());
    EXPECT_EQ(result.rectB, locator.SearchRectB());
    // The default confirming level is -30, the one logged as "lower-30" in the table above.
    EXPECT_EQ(-30, locator.ConfirmExposure());
}

}  // namespace
