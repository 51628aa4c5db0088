// How the package check talks to the person updating: a message box in the window, plain
// lines and a y/N question on a terminal, a recorder in tests.
#pragma once

#include <wx/string.h>

class IUpdatePrompt {
public:
    virtual ~IUpdatePrompt() = default;
    // A refusal: the text with OK.
    virtual void Tell(const wxString& text, const wxString& caption) = 0;
    // A question with Yes and No; true for Yes.
    virtual bool Ask(const wxString& text, const wxString& caption) = 0;
};
