/*
 * Lets a test wait for GUI-thread work by pumping the application's pending events and yields
 * until a condition holds or a deadline passes.
 */
#include "GuiSession.h"

#include <wx/app.h>
#include <wx/utils.h>

#include <thread>

bool GuiSession::PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (wxTheApp != nullptr) {
            wxTheApp->ProcessPendingEvents();
            wxTheApp->Yield(true);
        }
        if (condition())
            return true;
        // The condition is checked after each pump, even with a zero timeout.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void GuiSession::Pump(std::chrono::milliseconds duration)
{
    PumpUntil([] { return false; }, duration);
}
