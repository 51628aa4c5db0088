/*
 * Builds the process-wide path set. Program files sit beside the executable, and per-user files
 * sit in a fixed two-level folder inside the user's configuration folder. The no-argument Fill
 * finds both roots and passes them to the two-argument Fill, which can also be called directly
 * with other roots.
 */
#include "settings/AppPaths.h"

#include <wx/filename.h>
#include <wx/stdpaths.h>

namespace Global {
AppPaths g_paths;
}

namespace {

wxString Join(const wxString& folder, const wxString& name)
{
    return wxFileName(folder, name).GetFullPath();
}

}  // namespace

bool AppPaths::Fill()
{
    return Fill(ExecutableFolder(), UserConfigFolder());
}

bool AppPaths::Fill(const wxString& program, const wxString& userConfigDir)
{
    programDir = program;
    imagesDir = Join(programDir, "images");
    fsIniPath = Join(programDir, "fs.ini");

    // DirName treats the whole string as a folder, so AppendDir adds levels below it.
    wxFileName data = wxFileName::DirName(userConfigDir);
    data.AppendDir("ZUN");
    data.AppendDir("Kadrix");
    dataDir = data.GetPath();
    configIniPath = Join(dataDir, "config.ini");
    uniformPath = Join(dataDir, "uniform");
    lscTablePath = Join(dataDir, "LSCTable");
    errorLogPath = Join(dataDir, "error.log");
    calibTimePath = Join(dataDir, "CalibTime");

    // Missing levels are made one by one with 0777 (less the umask).
    return wxFileName::DirExists(dataDir) || wxFileName::Mkdir(dataDir, 0777, wxPATH_MKDIR_FULL);
}

wxString AppPaths::ExecutableFolder()
{
    return wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath();
}

wxString AppPaths::UserConfigFolder()
{
    wxStandardPaths& paths = wxStandardPaths::Get();
    // This changes the layout of the shared wxStandardPaths object for every later caller as well.
    paths.SetFileLayout(wxStandardPaths::FileLayout_XDG);
    return paths.GetUserConfigDir();
}
