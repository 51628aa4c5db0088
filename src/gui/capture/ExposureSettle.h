// When the exposure worker sends a brightness change and when it asks for the frame to be
// located again: a change is sent at once; the search waits until no further change has
// come for 150 ms, so dragging the slider does not start a search per step. Nothing
// happens while a search is pending. Time is passed in, so no clock is needed to test it.
#pragma once

#include <chrono>

class ExposureSettle {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kSettle{150};

    struct Action {
        bool send = false;           // send the exposure now
        bool requestSearch = false;  // locate the frame again
    };

    // One pass of the worker: changes = brightness changes taken since the last pass.
    Action Pass(bool searchPending, int changes, Clock::time_point now);

private:
    Clock::time_point since{};
    bool sent = false;
};
