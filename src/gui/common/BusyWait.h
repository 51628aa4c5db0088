// Waits that keep the window painting. While a wait runs the program's windows are out of
// use, the cursor is busy and a short text says what is waited for; the toolkit paints,
// but input, timers that repeat and queued events wait until the end, so no handler runs
// in the middle of the step that is waited for and the order of steps stays as it was.
// A wait that runs while a message box is open shows no text: the text would lie over the
// box, and a press meant for the box would be lost on it instead of coming after the wait.
#pragma once

#include <chrono>
#include <functional>

class wxString;
class wxWindow;

class BusyWait {
public:
    static constexpr std::chrono::milliseconds kSlice{10};

    // Runs `work` on a worker thread and returns once it has ended. `work` must not touch
    // a window.
    static void Run(wxWindow* over, const wxString& text, const std::function<void()>& work);
    // Asks `done` on the GUI thread every `interval` until it holds (true) or `limit` has
    // passed (false), painting between the questions.
    static bool Until(wxWindow* over, const wxString& text, const std::function<bool()>& done,
                      std::chrono::milliseconds limit, std::chrono::milliseconds interval);
    // Whether a wait is going on (a close that arrives meanwhile waits for its end).
    static bool Active();
    // Starts noting which message boxes are open; once, on the GUI thread, before any
    // other hook on modal dialogs is registered (one that answers a dialog itself hides
    // the dialog's end from the hooks after it).
    static void WatchDialogs();
    // A pause in which the toolkit paints; a plain sleep outside an event loop.
    static void PaintingSleep(std::chrono::milliseconds pause);
};
