// Finds the controls whose text does not fit: labels, buttons, check and radio boxes,
// choices and box captions that were given less room than their best size, or that lie
// (partly) outside the visible area of their window. The translated layouts are checked
// with it (the program's --check-layout option reports on standard error).
#pragma once

#include <wx/string.h>
#include <wx/window.h>

#include <vector>

class LayoutCheck {
public:
    // One line per clipped control of `top` (shown controls only): its kind, its label,
    // the size it needs and the room it has.
    static std::vector<wxString> Clipped(wxWindow* top);
    // The lines of Clipped, each prefixed with "layout: <where>: ", on standard error; one
    // line "layout: <where>: fits" when there are none.
    static void Report(wxWindow* top, const wxString& where);

private:
    static wxSize NeededSize(wxWindow* window);
    static void Visit(wxWindow* window, const wxRect& visible, std::vector<wxString>& lines);
    static bool HasText(wxWindow* window);
};
