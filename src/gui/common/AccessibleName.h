// Gives a control the accessible name that screen readers and test drivers look for.
// Buttons, radio buttons and boxes carry their label already; text fields have none of
// their own, so their label text is set on the toolkit's accessible object.
#pragma once

class wxString;
class wxWindow;

class AccessibleName {
public:
    // Sets the accessible name (where the toolkit offers one), the tooltip when asked,
    // and the window name, so the control is found by its label either way.
    static void Set(wxWindow* window, const wxString& name);
};
