// The process-wide settings record: the user's choices from "config.ini" and the
// algorithm and diagnostic switches from "fs.ini". Filled once at start-up by Config;
// read directly everywhere. The GUI thread changes fields only while no capture runs.
#pragma once

#include <wx/string.h>

struct Settings {
    // config.ini
    int languageId = 1;          // "/Config/LanguageID": 1 not chosen, 0 system language
    wxString browseDir;          // "/Config/BrowseDir"
    int evCurrent = 0;           // "/EV/Current"
    int evBw = 0;                // "/EV/BW"
    int evColour = 0;            // "/EV/Colour"
    int evCartoon = 0;           // "/EV/Cartoon"
    int evAutoExposure = 0;      // "/EV/AutoExposure"
    int uniformEnable = 0;       // "/Uniform/Enable", written only, always 0
    int autoContrastEnable = 0;  // "/AutoContrast/Enable"
    int adjustFrame = 0;         // "/Values/AdjustFrame"

    // fs.ini
    int algoDpi = 0;             // "/Algo/DPI"
    int algoHole = 0;            // "/Algo/Hole"
    int algoCalibParams = 0;     // "/Algo/CalibParams"
    int algoDpiMax = 0;          // "/Algo/DPIMax"
    int algoDpiMin = 0;          // "/Algo/DPIMin"
    int debugAutostop = 0;       // "/Debug/Autostop"
    int debugBaseline = 0;       // "/Debug/Baseline"
    int debugSaveFail = 0;       // "/Debug/SaveFail"
    int debugSaveImage = 0;      // "/Debug/SaveImage"
    int debugLowerBound = 0;     // "/Debug/LowerBound"
    int debugOnestep = 0;        // "/Debug/Onestep"
    int debugAutoContrast = 0;   // "/Debug/AutoContrast"
    int debugCombineNoDel = 0;   // "/Debug/CombineNoDel"
    int debugDisplay = 0;        // "/Debug/Display"
    int debugDebug = 0;          // "/Debug/Debug"
    int debugDebugSearch = 0;    // "/Debug/DebugSearch"
    int logCoord = 0;            // "/Log/Coord"
    int logStuck = 0;            // "/Log/Stuck"
    int debugStuckCount = 0;     // "/Debug/StuckCount"
    int debugNoForceCalib = 0;   // "/Debug/NoForceCalib"
    int debugLsc = 1;            // "/Debug/LSC"
    int debugWb = 1;             // "/Debug/WB"
    int debugStuckLimit = 3;     // "/Debug/StuckLimit"
    float gainR = 1.0781174f;    // "/Gain/R"
    float gainG = 1.0f;          // "/Gain/G"
    float gainB = 0.7609091f;    // "/Gain/B"
};

namespace Global {
extern Settings g_settings;
}
