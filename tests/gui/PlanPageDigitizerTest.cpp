// The digitizer the plan page finds whichever page came before it, and the close holds a
// page takes through the main window's interface; each without a window.
#include "gui/common/CloseHold.h"
#include "gui/common/IMainWindow.h"
#include "gui/main/PlanPageDigitizer.h"

#include <gtest/gtest.h>
#include <wx/string.h>

#include <string>

namespace {

using State = PlanPageDigitizer::State;
using Steps = PlanPageDigitizer::Steps;

// Marks the state as bound so that each case differs only in the flags it names; the firmware
// defaults to 0x2003, the value at which a Back from the capture page sets the third step.
State Make(bool graphOpen, bool sinkIsMain, bool fromCapture, int firmware = 0x2003)
{
    State state;
    state.bound = true;
    state.graphOpen = graphOpen;
    state.sinkIsMainWindow = sinkIsMain;
    state.fromFilmCapture = fromCapture;
    state.firmware = firmware;
    return state;
}

TEST(PlanPageDigitizerTest, ThePlanPageAlwaysFindsTheGraphOpenWithTheMainWindowAsSink)
{
    struct Case {
        const char* what;
        State state;
        Steps steps;
    };
    // Offline and unbound start from a closed graph, so they show that either flag cancels the
    // opening that a closed graph otherwise gets.
    State offline = Make(false, false, false);
    offline.offline = true;
    State unbound = Make(false, false, false);
    unbound.bound = false;
    // The expected steps: the first is set only for an open graph whose sink is not the main
    // window, the second whenever the graph must be opened, and the third only after Back from
    // film capture on the default firmware.
    const Case cases[] = {
        {"start-up: opened with the window as sink", Make(true, true, false), {false, false, false}},
        {"after Finish: the movie page closed the graph", Make(false, false, false), {false, true, false}},
        {"after Back: the capture page closed the graph", Make(false, false, true), {false, true, true}},
        {"Back on older firmware sends no 0x2001", Make(false, false, true, 8194), {false, true, false}},
        {"a graph without the window as sink is opened again", Make(true, false, false), {true, true, false}},
        {"offline: nothing to open", offline, {false, false, false}},
        {"no library: nothing to open", unbound, {false, false, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.steps, PlanPageDigitizer::Decide(c.state)) << c.what;
}

// Counts holds and releases; every other member of the interface does nothing, and the sink is
// null.
struct FakeMainWindow : IMainWindow {
    bool ShowPanel(int) override { return true; }
    void EnterCapturePanel() override {}
    void SetPlanLabel(const wxString&) override {}
    void EnableExit(bool) override {}
    void HoldClose() override { ++holds; }
    // The release count never goes down, so it shows how many releases happened even after the
    // holds have come back to zero.
    void ReleaseClose() override { --holds; ++released; }
    bool CloseWaiting() const override { return false; }
    void RequestClose() override {}
    LenscoreEventSink* DigitizerSink() override { return nullptr; }
    int holds = 0;
    int released = 0;
};

TEST(CloseHoldTest, HoldsUntilTheLastHoldEndsAndANullWindowHoldsNothing)
{
    FakeMainWindow main;
    {
        CloseHold outer(&main);
        {
            CloseHold inner(&main);
            EXPECT_EQ(2, main.holds);
        }
        EXPECT_EQ(1, main.holds);
        // A hold on a null window changes no count, and its destructor at the end of the scope
        // must not count a release either, which keeps the released count at 2.
        CloseHold none(nullptr);
        EXPECT_EQ(1, main.holds);
    }
    EXPECT_EQ(0, main.holds);
    EXPECT_EQ(2, main.released) << "every release is told, so a waiting close can run after the last";
}

}  // namespace
