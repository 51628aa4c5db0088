// Shading correction and white balance of every preview picture and captured still,
// in place. The shading table is built once per picture size from the calibration
// picture (uniform path + "_" + serial + ".tif") and kept in a cache for the whole run.
// Callable from any thread: one mutex guards the cache and the current parameters.
#pragma once

#include <chrono>
#include <mutex>
#include <vector>

#include <wx/string.h>

#include "capture/PendingAdjustment.h"
#include "capture/ShadingParams.h"

#include <memory>

class wxImage;

class ImageAdjustments {
public:
    static constexpr int kShading = 1;
    static constexpr int kWhiteBalance = 2;
    static constexpr int kBoth = kShading | kWhiteBalance;  // what the program passes
    // The calibration picture's name when it could not be saved under the serial number.
    static constexpr const char* kFallbackName = "KADRIX";

    // The scanner's serial number names the calibration picture (empty without one).
    void SetSerialNumber(const wxString& serial);
    // The white-tone choice; until it is made the gains of the settings apply.
    void SetGains(float r, float g, float b);
    void Gains(float& r, float& g, float& b) const;
    wxString CalibrationPicturePath() const;

    // sensorStatus: byte 143 of the newest information record (0 film present, 1 none).
    // False when no shading table exists for the picture's size (the picture stays as it was).
    bool Apply(wxImage& image, int mode, int sensorStatus);
    // The same corrections, taken now and applied later as the pixels are needed; null
    // when Apply would return false.
    std::shared_ptr<PendingAdjustment> Defer(const wxImage& image, int mode, int sensorStatus);
    // The same corrections added to what image already owes (its pixels); false as above.
    bool DeferInto(PendingAdjustment& owed, const wxImage& image, int mode, int sensorStatus);
    // Forgets the cached tables (a new calibration picture).
    void ClearCache();
    size_t CacheSize() const;

private:
    wxString PicturePathLocked() const;
    // The serial number's picture, else the one saved under the fallback name.
    wxString StoredPicturePathLocked() const;
    bool FindOrBuildTable(const wxImage& image);
    bool BuildTableFromPicture(int width, int height);
    void UpdateFullCorrection(int sensorStatus);
    bool TakeCorrections(const wxImage& image, int mode, int sensorStatus, PendingAdjustment::Corrections& taken);

    mutable std::mutex m_lock;  // guards everything below
    wxString m_serial;
    bool m_gainsChosen = false;
    float m_gains[3] = {1.0f, 1.0f, 1.0f};
    ShadingParams m_current;
    std::vector<ShadingParams> m_cache;
    std::chrono::steady_clock::time_point m_filmSeen{};  // the last time the film was in the gate
};

// Mode 3 (both corrections over the whole picture) is what the program passes. The film
// status comes from the frame intake's newest information record.
bool ApplyImageAdjustments(wxImage& image, int mode = ImageAdjustments::kBoth);
std::shared_ptr<PendingAdjustment> DeferImageAdjustments(const wxImage& image, int mode = ImageAdjustments::kBoth);
bool DeferImageAdjustments(const wxImage& image, PendingAdjustment& owed, int mode = ImageAdjustments::kBoth);

namespace Global {
extern ImageAdjustments g_adjustments;
}
