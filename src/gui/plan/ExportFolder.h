// Where new plans go unless the user chooses otherwise: the user's videos folder (the
// XDG videos folder), or the home folder when there is none, joined with the program's
// title. Created when missing.
#pragma once

#include <wx/string.h>

class ExportFolder {
public:
    static wxString Default(const wxString& appTitle);
    // The rule itself, with the two candidate folders given (tests).
    static wxString Choose(const wxString& videosDir, const wxString& homeDir, const wxString& appTitle);
};
