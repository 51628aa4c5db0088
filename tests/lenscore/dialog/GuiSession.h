// The toolkit of the test process: whether it runs, and pumping its events while a test
// waits for something the GUI thread has to do.
#pragma once

#include <chrono>
#include <functional>

class wxWindow;

class GuiSession {
public:
    static bool Available();

    // Runs pending events and idle work until condition holds or timeout passes.
    static bool PumpUntil(const std::function<bool()>& condition,
                          std::chrono::milliseconds timeout = std::chrono::seconds(10));
    static void Pump(std::chrono::milliseconds duration);
};
