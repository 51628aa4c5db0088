/*
 * Picks the folder new plans go into: the videos folder if it exists, otherwise the home folder,
 * with the program title as a subfolder.
 */
#include "gui/plan/ExportFolder.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>

wxString ExportFolder::Default(const wxString& appTitle)
{
    return Choose(wxStandardPaths::Get().GetUserDir(wxStandardPaths::Dir_Videos), wxFileName::GetHomeDir(), appTitle);
}

wxString ExportFolder::Choose(const wxString& videosDir, const wxString& homeDir, const wxString& appTitle)
{
    // An empty videos path or one that does not exist falls back to the home folder.
    const wxString base = !videosDir.empty() && wxDirExists(videosDir) ? videosDir : homeDir;
    wxFileName folder = wxFileName::DirName(base);
    if (!appTitle.empty())
        folder.AppendDir(appTitle);
    // Normalizing makes the path absolute and resolves "." and ".." parts.
    folder.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
    const wxString path = folder.GetPath(wxPATH_GET_VOLUME);
    // wxPATH_MKDIR_FULL creates missing parent folders too; the path is returned whether or not
    // creation worked.
    if (!wxDirExists(path))
        wxFileName::Mkdir(path, 0777, wxPATH_MKDIR_FULL);
    return path;
}
