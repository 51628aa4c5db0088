// Held by a page while it runs a loop of its own (a check that lets events through): a
// close of the main window that arrives meanwhile waits until the last hold is released.
#pragma once

class IMainWindow;

class CloseHold {
public:
    // A null window holds nothing.
    explicit CloseHold(IMainWindow* main);
    ~CloseHold();
    CloseHold(const CloseHold&) = delete;
    CloseHold& operator=(const CloseHold&) = delete;

private:
    IMainWindow* m_main;
};
