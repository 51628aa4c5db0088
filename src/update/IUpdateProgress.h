// The progress shown while the scanner updates: a progress dialog with an abort button in
// the window, lines on a terminal. Shown at the first Update, gone after Close.
#pragma once

class IUpdateProgress {
public:
    virtual ~IUpdateProgress() = default;
    // value in 0..99; false once the person has aborted.
    virtual bool Update(int value) = 0;
    // Lets the user interface handle its events (repaint, the abort button).
    virtual void Yield() = 0;
    virtual void Close() = 0;
    // The run moves from waiting for the drive to waiting for the scanner's return.
    virtual void Reconnecting() {}
};
