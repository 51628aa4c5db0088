// What the answer to "Do you want to abort this capture?" does. The question runs a loop of
// its own: the run may end while it is open, and then neither answer may touch the page the
// run's end has already set back to Ready.
#pragma once

class AbortAnswer {
public:
    enum class Step {
        StopRun,      // "Stopping..." and ask the worker to end
        KeepRunning,  // press the capture button again
        RunEnded,     // nothing left to stop: the button stays released
    };

    static Step After(bool yes, bool runGoing);
};
