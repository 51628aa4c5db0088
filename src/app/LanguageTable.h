// The interface languages offered at first start. The stored numbers are the values
// of "/Config/LanguageID" in config.ini: they are part of the file format and differ
// from the toolkit's current language identifiers, so both are kept.
#pragma once

#include <wx/arrstr.h>
#include <wx/language.h>

class LanguageTable {
public:
    static constexpr int kNotChosen = 1;      // no language chosen yet (key missing)
    static constexpr int kSystemLanguage = 0;  // the operating system's language (dialog cancelled)

    struct Row {
        const char* name;     // shown in the first-start dialog
        wxLanguage language;  // toolkit identifier
        int stored;           // value in config.ini
    };

    static int Count();
    static const Row& At(int row);
    // The ten names in dialog order.
    static wxArrayString Names();
    // Stored number of a dialog row; -1 (cancel) gives kSystemLanguage.
    static int StoredForRow(int row);
    // Toolkit language for a stored number: 0 the system language, a table number its
    // language, anything else wxLANGUAGE_UNKNOWN.
    static int ToLanguage(int stored);
};
