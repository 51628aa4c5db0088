/*
 * Loads and saves the program's INI settings in Global::g_settings. fs.ini supplies the algorithm,
 * debug, log and gain values through key tables, and config.ini supplies the user's choices, which
 * SaveUserSettings writes back. Each load opens a fresh file object and fills every listed field,
 * with a missing or bad key taking its table default. A load reports false only when the path is
 * empty or the file is absent. SetLanguage asks for a language once, stores the answer and loads
 * the matching catalog.
 */
#include "app/Config.h"

#include "settings/AppPaths.h"
#include "app/LanguageTable.h"
#include "capture/SearchGeometry.h"
#include "settings/Settings.h"

#include <wx/choicdlg.h>
#include <wx/filename.h>
#include <wx/fileconf.h>
#include <wx/intl.h>
#include <wx/log.h>

#include <climits>
#include <cmath>
#include <memory>

namespace {

// One integer setting: its INI key, a member pointer to the Settings field it fills, and the value
// used when the key is missing or unusable.
struct IntKey {
    const char* key;
    int Settings::*field;
    int readDefault;
};

struct GainKey {
    const char* key;
    float Settings::*field;
    double readDefault;
};

// Every key in a table is assigned on each load, so no listed field keeps a value from before the
// load.
const IntKey kFsIntKeys[] = {
    {"/Algo/DPI", &Settings::algoDpi, 0},
    {"/Algo/Hole", &Settings::algoHole, 0},
    {"/Algo/CalibParams", &Settings::algoCalibParams, 0},
    {"/Algo/DPIMax", &Settings::algoDpiMax, 5800},
    {"/Algo/DPIMin", &Settings::algoDpiMin, 5200},
    {"/Debug/Autostop", &Settings::debugAutostop, 0},
    {"/Debug/Baseline", &Settings::debugBaseline, 0},
    {"/Debug/SaveFail", &Settings::debugSaveFail, 0},
    {"/Debug/SaveImage", &Settings::debugSaveImage, 0},
    {"/Debug/LowerBound", &Settings::debugLowerBound, -30},
    {"/Debug/Onestep", &Settings::debugOnestep, 1},
    {"/Debug/AutoContrast", &Settings::debugAutoContrast, 0},
    {"/Debug/CombineNoDel", &Settings::debugCombineNoDel, 0},
    {"/Debug/Display", &Settings::debugDisplay, 1},
    {"/Debug/Debug", &Settings::debugDebug, 0},
    {"/Debug/DebugSearch", &Settings::debugDebugSearch, 0},
    {"/Log/Coord", &Settings::logCoord, 0},
    {"/Log/Stuck", &Settings::logStuck, 0},
    {"/Debug/StuckCount", &Settings::debugStuckCount, 0},
    {"/Debug/NoForceCalib", &Settings::debugNoForceCalib, 0},
    {"/Debug/LSC", &Settings::debugLsc, 1},
    {"/Debug/WB", &Settings::debugWb, 1},
    {"/Debug/StuckLimit", &Settings::debugStuckLimit, 3},
};

// The defaults are written as doubles and narrowed to float by ReadGain.
const GainKey kFsGainKeys[] = {
    {"/Gain/R", &Settings::gainR, 1.0294556617736816},
    {"/Gain/G", &Settings::gainG, 1.0},
    {"/Gain/B", &Settings::gainB, 0.6714208126068115},
};

// Read from config.ini; "/Uniform/Enable" is written only.
const IntKey kUserIntKeys[] = {
    {"/Config/LanguageID", &Settings::languageId, LanguageTable::kNotChosen},
    {"/EV/Current", &Settings::evCurrent, 0},
    {"/EV/BW", &Settings::evBw, 0},
    {"/EV/Colour", &Settings::evColour, 0},
    {"/EV/Cartoon", &Settings::evCartoon, 0},
    {"/EV/AutoExposure", &Settings::evAutoExposure, 0},
    {"/AutoContrast/Enable", &Settings::autoContrastEnable, 0},
    {"/Values/AdjustFrame", &Settings::adjustFrame, 0},
};

const char kBrowseDirKey[] = "/Config/BrowseDir";

// A fresh file object on one INI file: UTF-8, local file only, values as they stand (a
// "$NAME" in a folder name is no environment variable). The toolkit's own complaints
// about unreadable files stay out of the way: a bad file means defaults.
std::unique_ptr<wxFileConfig> OpenIni(const wxString& path)
{
    // quiet lives until the return, so it also covers the file load done inside the constructor.
    wxLogNull quiet;
    auto ini = std::make_unique<wxFileConfig>(wxEmptyString, wxEmptyString, path, wxEmptyString,
                                              wxCONFIG_USE_LOCAL_FILE, wxConvUTF8);
    ini->SetExpandEnvVars(false);
    return ini;
}

// Values that are not numbers or do not fit an int take the read default.
int ReadInt(const wxFileConfig& ini, const char* key, int readDefault)
{
    long value = 0;
    // wxFileConfig reads into a long. Where long is wider than int, a value such as 3000000000 is
    // read and then rejected here instead of wrapping.
    if (!ini.Read(key, &value) || value < INT_MIN || value > INT_MAX)
        return readDefault;
    return static_cast<int>(value);
}

float ReadGain(const wxFileConfig& ini, const char* key, double readDefault)
{
    double value = 0.0;
    // NaN, infinity and magnitudes above 1e30 fall back to the default, which keeps the value well
    // inside float range before the cast.
    if (!ini.Read(key, &value) || !std::isfinite(value) || std::fabs(value) > 1e30)
        value = readDefault;
    return static_cast<float>(value);
}

void ReadInts(const wxFileConfig& ini, const IntKey* begin, const IntKey* end)
{
    // Writing through the member pointer lets one loop fill any int field of Settings.
    for (const IntKey* k = begin; k != end; ++k)
        Global::g_settings.*(k->field) = ReadInt(ini, k->key, k->readDefault);
}

// "/Algo/DPI" and "/Algo/Hole" override the digitizer's values; one the search cannot
// work with is dropped (0: the digitizer's value is used) instead of spoiling a reel.
void DropUnsupportedSearchValues()
{
    Settings& s = Global::g_settings;
    // The DPI is tested with a fixed hole of 1.0, and the hole with the minimum DPI, so each value
    // is judged on its own.
    if (s.algoDpi != 0 && !SearchGeometry::Supports(s.algoDpi, 1.0)) {
        wxLogStatus("Config: /Algo/DPI=%d is outside %d..%d and is ignored", s.algoDpi, SearchGeometry::kMinDpi,
                    SearchGeometry::kMaxDpi);
        s.algoDpi = 0;
    }
    if (s.algoHole != 0 && !SearchGeometry::Supports(SearchGeometry::kMinDpi, s.algoHole)) {
        wxLogStatus("Config: /Algo/Hole=%d is outside what the search supports and is ignored", s.algoHole);
        s.algoHole = 0;
    }
}

}  // namespace

bool Config::LoadFsSettings()
{
    const wxString& path = Global::g_paths.fsIniPath;
    // With no file, every setting keeps its current value and the result is false.
    if (path.empty() || !wxFileName::FileExists(path))
        return false;
    auto ini = OpenIni(path);
    ReadInts(*ini, std::begin(kFsIntKeys), std::end(kFsIntKeys));
    // Runs right after the integers are read, so a rejected override is already 0 when this
    // returns.
    DropUnsupportedSearchValues();
    for (const GainKey& k : kFsGainKeys)
        Global::g_settings.*(k.field) = ReadGain(*ini, k.key, k.readDefault);
    return true;
}

bool Config::LoadUserSettings()
{
    const wxString& path = Global::g_paths.configIniPath;
    if (path.empty() || !wxFileName::FileExists(path))
        return false;
    auto ini = OpenIni(path);
    ReadInts(*ini, std::begin(kUserIntKeys), std::end(kUserIntKeys));
    // An absent key gives an empty folder.
    Global::g_settings.browseDir = ini->Read(kBrowseDirKey, wxString());
    return true;
}

bool Config::SaveUserSettings()
{
    const wxString& path = Global::g_paths.configIniPath;
    if (path.empty())
        return false;
    const Settings& s = Global::g_settings;
    // The file object first loads what is already on disk, so keys not written below are kept when
    // it is flushed.
    auto ini = OpenIni(path);
    wxLogNull quiet;  // a failed write is reported through the result only
    ini->Write("/Config/LanguageID", s.languageId);
    ini->Write(kBrowseDirKey, s.browseDir);
    ini->Write("/EV/Current", s.evCurrent);
    ini->Write("/EV/Colour", s.evColour);
    ini->Write("/EV/Cartoon", s.evCartoon);
    ini->Write("/EV/AutoExposure", s.evAutoExposure);
    ini->Write("/EV/BW", s.evBw);
    ini->Write("/Uniform/Enable", s.uniformEnable);
    ini->Write("/AutoContrast/Enable", s.autoContrastEnable);
    ini->Write("/Values/AdjustFrame", s.adjustFrame);
    const bool written = ini->Flush();
    // Nothing left for the destructor to write (it would retry a failed flush).
    ini->DisableAutoSave();
    return written;
}

bool Config::SetLanguage(wxLocale* locale, LanguageDialog dialog)
{
    if (!locale)
        return false;

    Settings& s = Global::g_settings;
    // The dialog opens only while no language is chosen. Without a dialog, row -1 goes to
    // StoredForRow. The answer is saved at once so a later start reads it back instead of asking
    // again.
    if (s.languageId == LanguageTable::kNotChosen) {
        s.languageId = LanguageTable::StoredForRow(dialog ? dialog(LanguageTable::Names()) : -1);
        SaveUserSettings();
    }

    const int language = LanguageTable::ToLanguage(s.languageId);
    {
        // A language the system cannot set up still gets its catalog below.
        wxLogNull quiet;
        locale->Init(language, 0);
    }
    wxLocale::AddCatalogLookupPathPrefix(wxFileName(Global::g_paths.programDir, "lang").GetFullPath());

    // If the program's own catalog cannot be loaded, the failure goes to the status log and the
    // toolkit's standard catalog is added instead.
    if (!locale->AddCatalog("localized")) {
        const wxLanguageInfo* info = wxLocale::GetLanguageInfo(language);
        wxLogStatus("Couldn't find/load the 'localized' catalog for locale '%s'.",
                    info ? info->CanonicalName : wxString("unknown"));
        locale->AddCatalog("wxstd");
    }
    return true;
}

int Config::ShowLanguageDialog(const wxArrayString& names)
{
    // Returns the chosen row, or -1 when the box is cancelled. The box is centred at 200 x 150
    // with the first row preselected.
    return wxGetSingleChoiceIndex("Please choose language:", "Language", names, nullptr, wxDefaultCoord,
                                  wxDefaultCoord, true, 200, 150, 0);
}
