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

    // Fills the first nine entries from the executable's folder and the user's
    // configuration folder, creating the data folder levels. False when the data
    // folder could not be created (the paths are filled all the same).
    bool Fill();
    bool Fill(const wxString& program, const wxString& userConfigDir);

    // Folder of the running executable.
    static wxString ExecutableFolder();
    // The per-user configuration folder ($XDG_CONFIG_HOME, default ~/.config).
    static wxString UserConfigFolder();
};

namespace Global {
extern AppPaths g_paths;
}
