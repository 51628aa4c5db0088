/*
 * Tests the start-up language choice in Config::SetLanguage against the fixed language table. Each
 * case puts a stored language number in the global settings and runs the choice with a fresh
 * locale and a scripted dialog. The checks cover whether the dialog appears, what it offers, what
 * number is stored and saved, what the log records, and what the translation lookup returns. The
 * test that expects a missing catalog must run before any test that adds the build directory's
 * catalogs to the lookup path.
 */
#include "app/Config.h"
#include "app/LanguageTable.h"
#include "LogCapture.h"
#include "SettingsFixture.h"

#include <wx/intl.h>

#include <memory>

#include <ostream>

namespace {

// FakeDialog counts its calls, keeps the names it was offered and returns the answer that Choose
// scripted.
int g_dialogCalls = 0;
int g_dialogAnswer = -1;
wxArrayString g_dialogNames;

int FakeDialog(const wxArrayString& names)
{
    ++g_dialogCalls;
    g_dialogNames = names;
    return g_dialogAnswer;
}

class LanguageTest : public SettingsFixture {
protected:
    // Resets the dialog journal for each test; Choose sets the answer.
    void SetUp() override
    {
        SettingsFixture::SetUp();
        g_dialogCalls = 0;
        g_dialogNames.clear();
    }

    // Runs the language choice with a fresh locale; the dialog answers `answer`.
    bool Choose(int answer)
    {
        g_dialogAnswer = answer;
        // A new locale on every call, so a second Choose starts over like a fresh program start.
        locale = std::make_unique<wxLocale>();
        return Config::SetLanguage(locale.get(), FakeDialog);
    }

    // The log text expected when a language's catalog can't be loaded.
    std::string CatalogRecord(const std::string& name) const
    {
        return "Couldn't find/load the 'localized' catalog for locale '" + name + "'.";
    }

    LogCapture log;
    std::unique_ptr<wxLocale> locale;
};

TEST_F(LanguageTest, TableHoldsTheStoredNumbersInDialogOrder)
{
    // Stored numbers in dialog row order, e.g. row 2 stores 89, which maps to German.
    const int stored[] = {60, 56, 89, 80, 95, 110, 152, 178, 201, 112};
    ASSERT_EQ(10, LanguageTable::Count());
    for (int row = 0; row < 10; ++row)
        EXPECT_EQ(stored[row], LanguageTable::StoredForRow(row)) << row;
    EXPECT_EQ("Portuguese", LanguageTable::Names()[6]);
    EXPECT_EQ(wxLANGUAGE_GERMAN, LanguageTable::ToLanguage(89));
    // 0 maps to the default language and an unknown number to unknown.
    EXPECT_EQ(wxLANGUAGE_DEFAULT, LanguageTable::ToLanguage(0));
    EXPECT_EQ(wxLANGUAGE_UNKNOWN, LanguageTable::ToLanguage(12345));
}

// First start: the dialog's answer is stored and saved before anything else.
struct FirstStart {
    const char* name;
    int row;
    int stored;
};
void PrintTo(const FirstStart& value, std::ostream* out)
{
    *out << value.name;
}

class FirstStartTest : public LanguageTest, public testing::WithParamInterface<FirstStart> {};

// Even the Cancel row, -1, stores 0 and keeps the dialog from coming back.
TEST_P(FirstStartTest, StoresTheChoiceAtOnce)
{
    EXPECT_TRUE(Choose(GetParam().row));
    EXPECT_EQ(1, g_dialogCalls);
    EXPECT_EQ(LanguageTable::Names(), g_dialogNames);
    EXPECT_EQ(GetParam().stored, Global::g_settings.languageId);

    // Clearing the settings and reloading them shows the choice was written out, not only held in
    // memory.
    Global::g_settings = Settings{};
    ASSERT_TRUE(Config::LoadUserSettings());
    EXPECT_EQ(GetParam().stored, Global::g_settings.languageId);

    // The next start asks no more.
    EXPECT_TRUE(Choose(3));
    EXPECT_EQ(1, g_dialogCalls);
}

INSTANTIATE_TEST_SUITE_P(Choices, FirstStartTest,
                         testing::Values(FirstStart{"German", 2, 89}, FirstStart{"Japanese", 9, 112},
                                         FirstStart{"Cancel", -1, 0}),
                         [](const testing::TestParamInfo<FirstStart>& info) { return info.param.name; });

// Before any test that adds the build's catalogs to the process-wide lookup path: every
// language of the table ships one there.
TEST_F(LanguageTest, MissingCatalogIsRecordedAndStartUpGoesOn)
{
    Global::g_settings.languageId = 95;  // Greek, with no catalog where the program looks
    EXPECT_TRUE(Choose(-1));
    const std::string greek = wxLocale::GetLanguageInfo(wxLANGUAGE_GREEK)->CanonicalName.utf8_string();
    EXPECT_TRUE(log.Contains(CatalogRecord(greek))) << testing::PrintToString(log.messages);
    // Without a catalog, the lookup returns the source text.
    EXPECT_EQ("Language", wxGetTranslation("Language"));
}

TEST_F(LanguageTest, GermanCatalogTranslates)
{
    // Points the program at the build directory, where the catalogs are.
    Global::g_paths.programDir = KADRIX_BUILD_DIR;
    Global::g_settings.languageId = 89;
    ASSERT_TRUE(Choose(-1));
    EXPECT_EQ(0, g_dialogCalls);
    EXPECT_TRUE(log.messages.empty()) << testing::PrintToString(log.messages);
    EXPECT_EQ(wxString::FromUTF8("Beenden"), wxGetTranslation("Exit"));
}

TEST_F(LanguageTest, UnknownStoredNumberIsRecordedAsUnknown)
{
    // An unknown number is reported under the name "unknown".
    Global::g_settings.languageId = 4242;
    EXPECT_TRUE(Choose(-1));
    EXPECT_TRUE(log.Contains(CatalogRecord("unknown")));
}

TEST_F(LanguageTest, NoLocaleObjectEndsStartUp)
{
    // A null locale fails before any dialog is shown.
    EXPECT_FALSE(Config::SetLanguage(nullptr, FakeDialog));
    EXPECT_EQ(0, g_dialogCalls);
}

}  // namespace
