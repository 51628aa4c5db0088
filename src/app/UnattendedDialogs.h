// Test aid: while registered, every modal dialog is answered with OK without being shown,
// and its text goes to standard error, so an unattended run never waits for a click.
#pragma once

#include <wx/modalhook.h>

class UnattendedDialogs : public wxModalDialogHook {
protected:
    int Enter(wxDialog* dialog) override;
};
