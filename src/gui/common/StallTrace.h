// A debug trace of the GUI thread's event loop. With the environment variable
// KADRIX_STALL_TRACE set, a beat every 10 ms on the GUI thread's main loop notes the longest
// gap between two beats while a named flow runs (start-up, leaving a page, closing) and
// logs it when the flow ends: "StallTrace: <flow>: longest stall <n> ms". A gap is time in
// which the window could not paint.
#pragma once

class StallTrace {
public:
    // Starts the beat when the trace is switched on; once, on the GUI thread.
    static void Install();
    static bool On();
    // One flow at a time; a flow begun inside another is part of the outer one.
    static void Begin(const char* flow);
    static void End();

    class Flow {
    public:
        explicit Flow(const char* flow) { Begin(flow); }
        ~Flow() { End(); }
        Flow(const Flow&) = delete;
        Flow& operator=(const Flow&) = delete;
    };
};
