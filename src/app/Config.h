// The settings store and the language choice. Reads "fs.ini" and "config.ini" into
// Global::g_settings and writes the user's part back; every read or write opens a fresh
// file object on the path from Global::g_paths and closes it again.
#pragma once

#include <wx/arrstr.h>

class wxLocale;

class Config {
public:
    // Shows the first-start language list and returns the chosen row, -1 on cancel.
    using LanguageDialog = int (*)(const wxArrayString& names);

    // False when "fs.ini" does not exist (nothing changes).
    static bool LoadFsSettings();
    // False when "config.ini" does not exist (nothing changes).
    static bool LoadUserSettings();
    // Writes the user's keys in their fixed order; the result of flushing the file.
    static bool SaveUserSettings();

    // Asks for the language at first start (stored at once), activates it and loads the
    // "localized" catalog from ProgramDir/lang. False only without a locale object (a
    // default-constructed wxLocale is never IsOk() before Init, so that is no test).
    // The dialog is a parameter so that tests run without one.
    static bool SetLanguage(wxLocale* locale, LanguageDialog dialog = ShowLanguageDialog);
    static int ShowLanguageDialog(const wxArrayString& names);
};
