// Test aid: while registered, every modal dialog is answered with OK without being shown,
// and its text goes to standard error, so an unattended run never waits for a click. One
// dialog that a test drives itself (the service dialog) can be let through.
#pragma once

#include <wx/modalhook.h>

class UnattendedDialogs : public wxModalDialogHook {
public:
    // While set, the next modal dialog is shown as usual; those after it are answered again.
    void ShowNext(bool show) { m_showNext = show; }

protected:
    int Enter(wxDialog* dialog) override;

private:
    bool m_showNext = false;  // GUI thread only
};
