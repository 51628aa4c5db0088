// The process-wide set of paths. The first nine entries are filled once at start-up;
// the plan file and the capture and source folders are set when a plan is opened
// and when a capture run opens its folder.
#pragma once

#include <wx/string.h>

struct AppPaths {
    wxString programDir;     // folder of the running executable
    wxString imagesDir;      // programDir + "images"
    wxString fsIniPath;      // programDir + "fs.ini"
    wxString dataDir;        // $XDG_CONFIG_HOME/ZUN/Kadrix
    wxString configIniPath;  // dataDir + "config.ini"
    wxString uniformPath;    // dataDir + "uniform"
    wxString lscTablePath;   // dataDir + "LSCTable"
    wxString errorLogPath;   // dataDir + "error.log"
    wxString calibTimePath;  // dataDir + "CalibTime"
    wxString planFile;       // the current plan's "plan.ini", empty until a plan is opened
    wxString captureDir;     // current "ImageData" + three digits
    wxString sourceDir;      // current "ImageSource" + three digits (source-keeping mode only)
};

namespace Global {
extern AppPaths g_paths;
}
