// The calibration a digitizer leaves in the data folder, named by its serial number:
// the uniform picture (the bare light source, read by the shading correction), on the
// larger model also the LSCTable reference picture, and the timing log. Says whether a
// usable calibration is stored and writes the pictures whole. No display needed.
#pragma once

#include "capture/ImageAdjustments.h"

#include <wx/string.h>

struct AppPaths;
class wxImage;

class StoredCalibration {
public:
    // The uniform picture's name when it cannot be saved under the serial number; the
    // shading correction reads it under the same name.
    static constexpr const char* kFallbackName = ImageAdjustments::kFallbackName;

    StoredCalibration(const AppPaths& paths, const wxString& serial);

    wxString UniformPath() const { return uniformBase + "_" + serial + ".tif"; }
    wxString FallbackUniformPath() const { return uniformBase + "_" + kFallbackName + ".tif"; }
    wxString LscTablePath() const { return lscTableBase + "_" + serial + ".tif"; }
    wxString TimeLogPath() const { return timeBase + "_" + serial + ".txt"; }

    // The uniform picture under the serial number, else under the fallback name, loads
    // and is still a picture after the quarter turn (a zero-byte or damaged file is missing).
    bool UniformPresent() const;
    // What lets a capture go on without a new calibration: the uniform picture, and on
    // the larger model the LSCTable picture as well (it must load as TIFF).
    bool Complete(bool plusModel) const;

    // Under the serial number, else under the fallback name; the path written, or empty
    // when neither could be written.
    wxString SaveUniform(const wxImage& picture) const;
    bool SaveLscTable(const wxImage& picture) const;
    // Written to a temporary file beside the target and renamed over it.
    static bool SaveTiff(const wxImage& picture, const wxString& path);

private:
    static bool UsableUniform(const wxString& path);

    wxString uniformBase;
    wxString lscTableBase;
    wxString timeBase;
    wxString serial;
};
