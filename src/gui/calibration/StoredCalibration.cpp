/*
 * Finds and writes the calibration pictures of one serial number. Paths are built from the
 * AppPaths bases, the checks load the pictures quietly, and every save goes through SaveTiff's
 * temporary file and rename.
 */
#include "gui/calibration/StoredCalibration.h"

#include "settings/AppPaths.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>

#include <cstdio>

// The program registers every image handler at start.
namespace {
bool Loads(const wxString& path, wxBitmapType type, wxImage& picture)
{
    // Checked first so that a missing file never reaches the loader.
    if (!wxFileName::FileExists(path))
        return false;
    wxLogNull quiet;  // a damaged file is a missing calibration, not an error box
    return picture.LoadFile(path, type) && picture.IsOk();
}
}

StoredCalibration::StoredCalibration(const AppPaths& paths, const wxString& serial)
    : uniformBase(paths.uniformPath), lscTableBase(paths.lscTablePath), timeBase(paths.calibTimePath), serial(serial)
{
}

bool StoredCalibration::UsableUniform(const wxString& path)
{
    wxImage picture;
    // A picture that loads but cannot be turned counts as missing.
    return Loads(path, wxBITMAP_TYPE_ANY, picture) && picture.Rotate90(true).IsOk();
}

bool StoredCalibration::UniformPresent() const
{
    return UsableUniform(UniformPath()) || UsableUniform(FallbackUniformPath());
}

bool StoredCalibration::Complete(bool plusModel) const
{
    if (plusModel) {
        wxImage table;
        // The LSC table must load as TIFF, while the uniform picture may be of any type.
        if (!Loads(LscTablePath(), wxBITMAP_TYPE_TIFF, table))
            return false;
    }
    return UniformPresent();
}

bool StoredCalibration::SaveTiff(const wxImage& picture, const wxString& path)
{
    if (!picture.IsOk())
        return false;
    const wxString temporary = path + ".tmp";
    bool saved = false;
    {
        wxLogNull quiet;
        saved = picture.SaveFile(temporary, wxBITMAP_TYPE_TIFF);
    }
    // The target is replaced only once the whole file is written, so a failed save leaves the old
    // picture in place.
    if (saved && std::rename(temporary.fn_str().data(), path.fn_str().data()) == 0)
        return true;
    if (wxFileName::FileExists(temporary))
        wxRemoveFile(temporary);
    wxLogStatus("StoredCalibration: cannot write \"%s\".", path);
    return false;
}

wxString StoredCalibration::SaveUniform(const wxImage& picture) const
{
    // The serial path is returned if it is written, else the fallback path, else an empty string.
    for (const wxString& path : {UniformPath(), FallbackUniformPath()})
        if (SaveTiff(picture, path))
            return path;
    return wxString();
}

bool StoredCalibration::SaveLscTable(const wxImage& picture) const
{
    return SaveTiff(picture, LscTablePath());
}
