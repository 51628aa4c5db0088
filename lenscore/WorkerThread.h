// Runs a routine on a short-lived worker thread and waits for it, as the close and the
// full still capture do. Reports when the thread cannot be created so the caller can
// fall back instead of hanging.
#pragma once

#include <functional>

class WorkerThread {
public:
    // Runs routine on a new thread and joins it; false (routine not run) when no thread
    // could be created.
    static bool RunAndWait(const std::function<void()>& routine);

    // Makes the next RunAndWait fail as if the system had no thread left (tests).
    static void FailNextForTest();
};
