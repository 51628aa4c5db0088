/*
 * Maps each offered language row to its wx language and to the number stored in the settings, in
 * both directions.
 */
#include "app/LanguageTable.h"

#include <iterator>

namespace {

const LanguageTable::Row kRows[] = {
    {"English", wxLANGUAGE_ENGLISH_US, 60},  {"Dutch", wxLANGUAGE_DUTCH, 56},
    {"German", wxLANGUAGE_GERMAN, 89},       {"French", wxLANGUAGE_FRENCH, 80},
    {"Greek", wxLANGUAGE_GREEK, 95},         {"Italian", wxLANGUAGE_ITALIAN, 110},
    {"Portuguese", wxLANGUAGE_PORTUGUESE, 152}, {"Spanish", wxLANGUAGE_SPANISH, 178},
    {"Swedish", wxLANGUAGE_SWEDISH, 201},    {"Japanese", wxLANGUAGE_JAPANESE, 112},
};

}  // namespace

int LanguageTable::Count()
{
    return static_cast<int>(std::size(kRows));
}

const LanguageTable::Row& LanguageTable::At(int row)
{
    // No bounds check; callers keep row between 0 and Count() - 1.
    return kRows[row];
}

wxArrayString LanguageTable::Names()
{
    wxArrayString names;
    for (const Row& row : kRows)
        names.Add(row.name);
    return names;
}

int LanguageTable::StoredForRow(int row)
{
    // An out-of-range row, such as -1 from a cancelled dialog, stores kSystemLanguage.
    return row >= 0 && row < Count() ? kRows[row].stored : kSystemLanguage;
}

int LanguageTable::ToLanguage(int stored)
{
    if (stored == kSystemLanguage)
        return wxLANGUAGE_DEFAULT;
    for (const Row& row : kRows) {
        if (row.stored == stored)
            return row.language;
    }
    // A stored value that matches no row gives wxLANGUAGE_UNKNOWN rather than the system language.
    return wxLANGUAGE_UNKNOWN;
}
