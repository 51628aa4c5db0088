/*
 * Exercises Config's reading and writing of fs.ini and config.ini through Global::g_settings, with
 * SettingsFixture supplying the scratch folder and the WriteFsIni, WriteConfigIni and
 * ReadConfigIni helpers. The fs.ini tests compare every fs.ini field either against Settings{} or
 * against FsReadDefaults. Together they show that a missing file keeps the starting values, while
 * a file that exists but lacks keys gives the read defaults. The config.ini tests cover a round
 * trip, literal reading of text that looks like environment variables, key order on save, and
 * Uniform Enable forced to zero. Each bad file is tried as both kinds of file.
 */
#include "app/Config.h"
#include "SettingsFixture.h"

#include <wx/filename.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <ostream>

namespace {

// The read defaults of fs.ini, as a record.
Settings FsReadDefaults()
{
    // Starts from Settings{} and overrides only the fields whose read default differs from the
    // starting value. For example gainR starts at 1.0781174f, as WithoutFsIniTheStartingValuesStay
    // shows, but reads as 1.0294556617736816f when fs.ini lacks the key.
    Settings s;
    s.algoDpiMax = 5800;
    s.algoDpiMin = 5200;
    s.debugLowerBound = -30;
    s.debugOnestep = 1;
    s.debugDisplay = 1;
    // The gains are written with every float digit because ExpectFsFields compares them with exact
    // equality.
    s.gainR = 1.0294556617736816f;
    s.gainB = 0.6714208126068115f;
    return s;
}

// One expectation per field, so a failure names the field that differs. The config.ini fields are
// not compared here.
void ExpectFsFields(const Settings& want, const Settings& got)
{
    EXPECT_EQ(want.algoDpi, got.algoDpi);
    EXPECT_EQ(want.algoHole, got.algoHole);
    EXPECT_EQ(want.algoCalibParams, got.algoCalibParams);
    EXPECT_EQ(want.algoDpiMax, got.algoDpiMax);
    EXPECT_EQ(want.algoDpiMin, got.algoDpiMin);
    EXPECT_EQ(want.debugAutostop, got.debugAutostop);
    EXPECT_EQ(want.debugBaseline, got.debugBaseline);
    EXPECT_EQ(want.debugSaveFail, got.debugSaveFail);
    EXPECT_EQ(want.debugSaveImage, got.debugSaveImage);
    EXPECT_EQ(want.debugLowerBound, got.debugLowerBound);
    EXPECT_EQ(want.debugOnestep, got.debugOnestep);
    EXPECT_EQ(want.debugAutoContrast, got.debugAutoContrast);
    EXPECT_EQ(want.debugCombineNoDel, got.debugCombineNoDel);
    EXPECT_EQ(want.debugDisplay, got.debugDisplay);
    EXPECT_EQ(want.debugDebug, got.debugDebug);
    EXPECT_EQ(want.debugDebugSearch, got.debugDebugSearch);
    EXPECT_EQ(want.logCoord, got.logCoord);
    EXPECT_EQ(want.logStuck, got.logStuck);
    EXPECT_EQ(want.debugStuckCount, got.debugStuckCount);
    EXPECT_EQ(want.debugNoForceCalib, got.debugNoForceCalib);
    EXPECT_EQ(want.debugLsc, got.debugLsc);
    EXPECT_EQ(want.debugWb, got.debugWb);
    EXPECT_EQ(want.debugStuckLimit, got.debugStuckLimit);
    EXPECT_EQ(want.gainR, got.gainR);
    EXPECT_EQ(want.gainG, got.gainG);
    EXPECT_EQ(want.gainB, got.gainB);
}

// Covers only the fields that config.ini carries, kept apart from the fs.ini ones.
void ExpectUserFields(const Settings& want, const Settings& got)
{
    EXPECT_EQ(want.languageId, got.languageId);
    EXPECT_EQ(want.browseDir, got.browseDir);
    EXPECT_EQ(want.evCurrent, got.evCurrent);
    EXPECT_EQ(want.evBw, got.evBw);
    EXPECT_EQ(want.evColour, got.evColour);
    EXPECT_EQ(want.evCartoon, got.evCartoon);
    EXPECT_EQ(want.evAutoExposure, got.evAutoExposure);
    EXPECT_EQ(want.uniformEnable, got.uniformEnable);
    EXPECT_EQ(want.autoContrastEnable, got.autoContrastEnable);
    EXPECT_EQ(want.adjustFrame, got.adjustFrame);
}

std::string ReadFile(const std::string& path)
{
    // Binary mode keeps the shipped file's bytes, line ends included, exactly as stored.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

using ConfigTest = SettingsFixture;

// Load returns false and leaves every field at its Settings{} value, e.g. debugStuckLimit 3 and
// algoDpiMax 0 rather than the read default 5800.
TEST_F(ConfigTest, WithoutFsIniTheStartingValuesStay)
{
    EXPECT_FALSE(Config::LoadFsSettings());
    ExpectFsFields(Settings{}, Global::g_settings);
    EXPECT_EQ(0, Global::g_settings.debugOnestep);
    EXPECT_EQ(0, Global::g_settings.algoDpiMax);
    EXPECT_EQ(3, Global::g_settings.debugStuckLimit);
    EXPECT_EQ(1.0781174f, Global::g_settings.gainR);
}

// A single key is enough for every other fs.ini field to switch from its starting value to its
// read default.
TEST_F(ConfigTest, FsIniWithOnlyDebugTakesReadDefaultsForTheRest)
{
    WriteFsIni("[Debug]\nDebug=1\n");
    EXPECT_TRUE(Config::LoadFsSettings());
    Settings want = FsReadDefaults();
    want.debugDebug = 1;
    ExpectFsFields(want, Global::g_settings);
}

TEST_F(ConfigTest, ShippedFsIniHoldsTheReadDefaults)
{
    // The fs.ini in the source tree must read back to exactly FsReadDefaults, so the shipped file
    // and the code's read defaults cannot drift apart.
    WriteFsIni(ReadFile(KADRIX_SOURCE_DIR "/fs.ini"));
    EXPECT_TRUE(Config::LoadFsSettings());
    ExpectFsFields(FsReadDefaults(), Global::g_settings);
}

// Negative, huge, and DPI 1000 with Hole 0 each leave both algoDpi and algoHole at 0, while the
// row with 5600 and 2 keeps both values. Load still returns true for the dropped rows.
TEST_F(ConfigTest, SearchValuesTheSearchCannotUseAreDropped)
{
    struct Case {
        const char* text;
        int dpi;
        int hole;
    };
    const Case cases[] = {
        {"[Algo]\nDPI=-1\nHole=-3\n", 0, 0},
        {"[Algo]\nDPI=100000\nHole=99\n", 0, 0},
        {"[Algo]\nDPI=1000\nHole=0\n", 0, 0},
        {"[Algo]\nDPI=5600\nHole=2\n", 5600, 2},
    };
    for (const Case& c : cases) {
        WriteFsIni(c.text);
        EXPECT_TRUE(Config::LoadFsSettings());
        // Streaming c.text names the failing row, since all rows run inside one test.
        EXPECT_EQ(c.dpi, Global::g_settings.algoDpi) << c.text;
        EXPECT_EQ(c.hole, Global::g_settings.algoHole) << c.text;
    }
}

// 0.1 has no exact binary form, so the stored gain must equal the float literal 0.1f, the float
// nearest to the text.
TEST_F(ConfigTest, GainIsStoredAsTheNearestFloat)
{
    WriteFsIni("[Gain]\nR=1.5\nG=0.1\n");
    ASSERT_TRUE(Config::LoadFsSettings());
    EXPECT_EQ(1.5f, Global::g_settings.gainR);
    EXPECT_EQ(0.1f, Global::g_settings.gainG);
}

// Unreadable or wrongly typed files leave defaults and never crash.
struct BadFile {
    const char* name;
    std::string bytes;
};
// gtest prints the parameter through this overload, so a failure shows the case name instead of up
// to 4096 raw bytes.
void PrintTo(const BadFile& value, std::ostream* out)
{
    *out << value.name;
}

// The same byte strings are fed once as fs.ini and once as config.ini.
class BadFileTest : public SettingsFixture, public testing::WithParamInterface<BadFile> {};

TEST_P(BadFileTest, FsIniGivesReadDefaults)
{
    WriteFsIni(GetParam().bytes);
    // The file exists, so Load reports success even for garbage, and every unreadable key falls
    // back to its read default.
    EXPECT_TRUE(Config::LoadFsSettings());
    ExpectFsFields(FsReadDefaults(), Global::g_settings);
}

TEST_P(BadFileTest, ConfigIniGivesReadDefaults)
{
    // Presetting 7 shows that a bad config.ini replaces the old value with the default. In
    // LoadWithoutConfigIniChangesNothing, a missing file keeps the old value instead.
    Global::g_settings.evCurrent = 7;
    WriteConfigIni(GetParam().bytes);
    EXPECT_TRUE(Config::LoadUserSettings());
    ExpectUserFields(Settings{}, Global::g_settings);
}

// Builds a fixed 4096-byte sequence that is not text and is the same on every run.
std::string Binary()
{
    std::string bytes;
    for (int i = 0; i < 4096; ++i)
        bytes.push_back(static_cast<char>((i * 7919) & 0xFF));
    return bytes;
}

// The WrongTypes file mixes non-numbers, empty values, a trailing suffix, an integer too large for
// int and 1e999, which is too large for a float. The fourth argument names each instance after its
// name field.
INSTANTIATE_TEST_SUITE_P(
    Files, BadFileTest,
    testing::Values(BadFile{"Empty", ""}, BadFile{"Binary", Binary()},
                    BadFile{"Garbage", "]]]=[[\n==\n[\n=x\n\\\\\\\n[EV\nCurrent\n"},
                    BadFile{"WrongTypes",
                            "[Config]\nLanguageID=abc\n[EV]\nCurrent=1.5x\nBW=99999999999999999999\n"
                            "[Algo]\nDPIMax=high\nDPIMin=\n[Debug]\nOnestep=0x\n[Gain]\nR=red\nB=1e999\n"}),
    [](const testing::TestParamInfo<BadFile>& info) { return info.param.name; });

TEST_F(ConfigTest, UserSettingsRoundTrip)
{
    Settings& s = Global::g_settings;
    s.languageId = 89;
    // The browse folder holds UTF-8, a backslash, a quote, a semicolon and an equals sign, all of
    // which must survive the save and load unchanged.
    s.browseDir = wxString::FromUTF8("/home/anna/Filme \xC3\xBC \\ \"; x=1");
    s.evCurrent = -3;
    s.evBw = 1;
    s.evColour = 2;
    s.evCartoon = 3;
    s.evAutoExposure = 4;
    s.autoContrastEnable = 1;
    s.adjustFrame = -12;
    const Settings saved = s;
    ASSERT_TRUE(Config::SaveUserSettings());

    // Resetting to defaults before the load means every compared field must have come from the
    // file.
    s = Settings{};
    ASSERT_TRUE(Config::LoadUserSettings());
    ExpectUserFields(saved, s);
}

TEST_F(ConfigTest, ValuesAreReadAsWrittenWithoutEnvironmentVariables)
{
    // With the variable set, any expansion during save or load would show up as 7 in place of the
    // literal text.
    setenv("KADRIX_CONFIG_WORD", "7", 1);
    Settings& s = Global::g_settings;
    s.browseDir = "/films/$HOME/${KADRIX_CONFIG_WORD}/$(HOME)";
    const Settings saved = s;
    ASSERT_TRUE(Config::SaveUserSettings());
    s = Settings{};
    ASSERT_TRUE(Config::LoadUserSettings());
    EXPECT_EQ(saved.browseDir, s.browseDir);

    // Files written by hand or by an older version.
    WriteConfigIni("[Config]\nBrowseDir=/films/$HOME\n[EV]\nCurrent=$KADRIX_CONFIG_WORD\n");
    ASSERT_TRUE(Config::LoadUserSettings());
    EXPECT_EQ("/films/$HOME", s.browseDir);
    // "$KADRIX_CONFIG_WORD" is not read as a number and is not expanded to 7, so evCurrent gets
    // its read default, 0.
    EXPECT_EQ(0, s.evCurrent);
    WriteFsIni("[Debug]\nStuckLimit=$KADRIX_CONFIG_WORD\n");
    ASSERT_TRUE(Config::LoadFsSettings());
    // StuckLimit keeps the value 3 rather than taking 7 from the environment.
    EXPECT_EQ(3, s.debugStuckLimit);
    unsetenv("KADRIX_CONFIG_WORD");
}

TEST_F(ConfigTest, SaveWritesTheKeysInOrderAndUniformAlwaysZero)
{
    // A 1 in the file still loads as 0.
    WriteConfigIni("[Uniform]\nEnable=1\n");
    ASSERT_TRUE(Config::LoadUserSettings());
    EXPECT_EQ(0, Global::g_settings.uniformEnable);

    // Deleting the file first makes the comparison see only what SaveUserSettings writes. The
    // expected text also fixes the key order, with BW last in [EV].
    std::filesystem::remove(dir.File("config/ZUN/Kadrix/config.ini"));
    ASSERT_TRUE(Config::SaveUserSettings());
    EXPECT_EQ("[Config]\nLanguageID=1\nBrowseDir=\n"
              "[EV]\nCurrent=0\nColour=0\nCartoon=0\nAutoExposure=0\nBW=0\n"
              "[Uniform]\nEnable=0\n[AutoContrast]\nEnable=0\n[Values]\nAdjustFrame=0\n",
              ReadConfigIni());
}

TEST_F(ConfigTest, UniformEnableInTheFileIsOverwrittenWithZero)
{
    WriteConfigIni("[Uniform]\nEnable=1\n");
    ASSERT_TRUE(Config::LoadUserSettings());
    ASSERT_TRUE(Config::SaveUserSettings());
    EXPECT_NE(std::string::npos, ReadConfigIni().find("[Uniform]\nEnable=0\n"));
}

// An empty path and a path inside a folder that does not exist both make the save fail. The save
// does not create the folder.
TEST_F(ConfigTest, SaveFailsWithoutPathOrWritableFolder)
{
    Global::g_paths.configIniPath.clear();
    EXPECT_FALSE(Config::SaveUserSettings());

    Global::g_paths.configIniPath = dir.File("missing/folder/config.ini");
    EXPECT_FALSE(Config::SaveUserSettings());
}

TEST_F(ConfigTest, LoadWithoutConfigIniChangesNothing)
{
    Global::g_settings.evCurrent = 5;
    // With no config.ini the load returns false and evCurrent keeps 5, unlike a bad file, which
    // resets it.
    EXPECT_FALSE(Config::LoadUserSettings());
    EXPECT_EQ(5, Global::g_settings.evCurrent);
}

}  // namespace
