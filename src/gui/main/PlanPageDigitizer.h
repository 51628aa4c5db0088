// What the main window does with the digitizer before it shows the plan page. The plan page
// works on the open digitizer (cleaning, update, the power button) and the main window
// must hear its removal there, whichever page came before.
#pragma once

class PlanPageDigitizer {
public:
    struct State {
        bool offline = false;         // the digitizer did not answer at start-up
        bool bound = false;           // the library and its controller are there
        bool graphOpen = false;
        bool sinkIsMainWindow = false;
        bool fromFilmCapture = false;  // the page shown until now
        int firmware = 0;
    };
    struct Steps {
        bool close = false;           // the graph another sink holds is closed first
        bool open = false;            // the graph is opened with the main window as its sink
        bool enableValue2001 = false;  // after Back from the film capture page, on newer firmware

        bool operator==(const Steps&) const = default;
    };

    static constexpr int kFirmwareBackValue2001 = 8194;  // above this

    static Steps Decide(const State& state);
};
