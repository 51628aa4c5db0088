// States of the capture graph as the controller reports them.
#pragma once

#include <cstdint>

enum GraphState : int32_t {
    GraphClosed = 0,
    GraphRunning = 1,
    GraphPaused = 2,
    GraphStopped = 3,
};
