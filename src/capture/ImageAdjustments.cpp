/*
 * Holds the program's single ImageAdjustments and its entry points. Apply, Defer and DeferInto all
 * go through TakeCorrections. Under the lock, TakeCorrections finds the cached shading table for
 * the picture's size, or builds one from the calibration TIFF. It then settles the full-correction
 * flag from the film status and records the shading parameters, the two mode switches and the gain
 * matrix. Apply settles those corrections over the whole picture at once. The free functions read
 * the sensor status before any call takes the adjustments lock.
 */
#include "capture/ImageAdjustments.h"

#include <wx/image.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "settings/AppPaths.h"
#include "capture/CIP_RawImg.h"
#include "capture/FrameIntake.h"
#include "capture/ImageOps.h"
#include "capture/PendingAdjustment.h"
#include "settings/Settings.h"

namespace Global {
ImageAdjustments g_adjustments;
}

namespace {

void EnsureTiffHandler()
{
    // call_once means concurrent first calls add the handler only once, and the FindHandler check
    // skips it when some other code has already registered TIFF support.
    static std::once_flag once;
    std::call_once(once, [] {
        if (!wxImage::FindHandler(wxBITMAP_TYPE_TIFF))
            wxImage::AddHandler(new wxTIFFHandler);
    });
}

// The centre fifth of the picture.
void SetCentreWindow(ShadingParams& params, int w, int h)
{
    // Example: w = 1000 gives windowX = 500 - 100 = 400 and windowWidth = 200, so columns 400 to
    // 599; h = 750 gives rows 300 to 449.
    params.windowX = static_cast<int>(w / 2 - 0.1 * w);
    params.windowY = static_cast<int>(h / 2 - 0.1 * h);
    params.windowWidth = static_cast<int>(0.2 * w);
    params.windowHeight = static_cast<int>(0.2 * h);
    params.useWindow = 1;
}

}  // namespace

void ImageAdjustments::SetSerialNumber(const wxString& serial)
{
    std::lock_guard hold(m_lock);
    m_serial = serial;
}

void ImageAdjustments::SetGains(float r, float g, float b)
{
    std::lock_guard hold(m_lock);
    m_gains[0] = r;
    m_gains[1] = g;
    m_gains[2] = b;
    // From now on Gains and TakeCorrections use these values instead of the settings' gains, until
    // the program ends.
    m_gainsChosen = true;
}

void ImageAdjustments::Gains(float& r, float& g, float& b) const
{
    std::lock_guard hold(m_lock);
    const Settings& s = Global::g_settings;
    r = m_gainsChosen ? m_gains[0] : s.gainR;
    g = m_gainsChosen ? m_gains[1] : s.gainG;
    b = m_gainsChosen ? m_gains[2] : s.gainB;
}

wxString ImageAdjustments::CalibrationPicturePath() const
{
    std::lock_guard hold(m_lock);
    // The Locked helpers expect m_lock to be held already, so this public wrapper takes it first.
    return PicturePathLocked();
}

wxString ImageAdjustments::PicturePathLocked() const
{
    return Global::g_paths.uniformPath + "_" + m_serial + ".tif";
}

wxString ImageAdjustments::StoredPicturePathLocked() const
{
    const wxString path = PicturePathLocked();
    // Without the serial-numbered picture, the copy saved under the fallback name is tried; its
    // existence is checked later by the caller.
    if (wxFileName::FileExists(path))
        return path;
    return Global::g_paths.uniformPath + "_" + kFallbackName + ".tif";
}

void ImageAdjustments::ClearCache()
{
    std::lock_guard hold(m_lock);
    m_cache.clear();
    m_current = ShadingParams();
}

size_t ImageAdjustments::CacheSize() const
{
    std::lock_guard hold(m_lock);
    return m_cache.size();
}

// The calibration picture is taken with the scanner's frame turned; scaled with width and
// height exchanged and turned a quarter clockwise it matches the picture.
bool ImageAdjustments::BuildTableFromPicture(int width, int height)
{
    // Runs with m_lock held, reached only through TakeCorrections and FindOrBuildTable.
    const wxString path = StoredPicturePathLocked();
    if (Global::g_paths.uniformPath.empty() || !wxFileName::FileExists(path))
        return false;
    EnsureTiffHandler();
    wxImage reference;
    {
        // wxLogNull keeps a failed load from producing wx log messages while this block is in
        // scope.
        wxLogNull quiet;
        if (!reference.LoadFile(path, wxBITMAP_TYPE_TIFF))
            return false;
    }
    // Example: for a 1600 x 1200 picture the reference is scaled to 1200 x 1600, and the clockwise
    // turn makes it 1600 x 1200.
    reference = reference.Scale(height, width, wxIMAGE_QUALITY_HIGH).Rotate90(true);
    // A size mismatch would make BuildShadingTable produce a table that Shade later rejects, so no
    // table is built.
    if (!reference.IsOk() || reference.GetWidth() != width || reference.GetHeight() != height)
        return false;
    // m_current is overwritten here; the centre window only decides the mean level that the table
    // aims at.
    SetCentreWindow(m_current, width, height);
    // picture reads reference's pixels in place; BuildShadingTable copies them into params.levels,
    // so the table outlives reference.
    const CIP_RawImg picture(reference.GetData(), width, height);
    if (ImageOps::BuildShadingTable(picture, m_current) != ImageOps::kOk)
        return false;
    // The cached entry keeps the centre window; TakeCorrections replaces the window only on its
    // working copy.
    m_cache.push_back(m_current);
    return true;
}

bool ImageAdjustments::FindOrBuildTable(const wxImage& image)
{
    // Linear search on exact size; the first match is copied into m_current, replacing the
    // previous call's settings.
    for (const ShadingParams& entry : m_cache)
        if (entry.tableWidth == image.GetWidth() && entry.tableHeight == image.GetHeight()) {
            m_current = entry;
            return true;
        }
    return BuildTableFromPicture(image.GetWidth(), image.GetHeight());
}

// With the film out for longer than the autostop time, bright pixels get the whole
// correction: there is no picture whose highlights need protecting.
void ImageAdjustments::UpdateFullCorrection(int sensorStatus)
{
    // A steady clock, so changes to the wall clock cannot shorten or stretch the autostop time.
    const auto now = std::chrono::steady_clock::now();
    // Status 0 refreshes the time the film was last seen. Status 1 sets the flag once more than
    // debugAutostop seconds have passed since then, for example 5 gives 5000 ms. Any other status
    // changes nothing.
    if (sensorStatus == 0)
        m_filmSeen = now;
    else if (sensorStatus == 1 &&
             now - m_filmSeen > std::chrono::milliseconds(static_cast<long long>(Global::g_settings.debugAutostop) * 1000))
        m_current.fullCorrection = true;
}

bool ImageAdjustments::Apply(wxImage& image, int mode, int sensorStatus)
{
    const std::shared_ptr<PendingAdjustment> pending = Defer(image, mode, sensorStatus);
    if (!pending)
        return false;
    // Settling every owed pixel now gives the same result as correcting in place.
    pending->CoverAll();
    return true;
}

std::shared_ptr<PendingAdjustment> ImageAdjustments::Defer(const wxImage& image, int mode, int sensorStatus)
{
    PendingAdjustment::Corrections corrections;
    if (!TakeCorrections(image, mode, sensorStatus, corrections))
        return nullptr;
    return std::make_shared<PendingAdjustment>(image, corrections);
}

bool ImageAdjustments::DeferInto(PendingAdjustment& owed, const wxImage& image, int mode, int sensorStatus)
{
    PendingAdjustment::Corrections corrections;
    if (!TakeCorrections(image, mode, sensorStatus, corrections))
        return false;
    // Adds to what owed already holds rather than replacing it.
    owed.Owe(corrections);
    return true;
}

bool ImageAdjustments::TakeCorrections(const wxImage& image, int mode, int sensorStatus,
                                       PendingAdjustment::Corrections& taken)
{
    // Pictures with alpha are refused, since the corrections work on packed 3-byte RGB.
    if (!image.IsOk() || image.HasAlpha())
        return false;
    // The lock stays held through a first-time table build, file load included, so other threads
    // calling in wait for it.
    std::lock_guard hold(m_lock);
    if (!FindOrBuildTable(image))
        return false;
    UpdateFullCorrection(sensorStatus);
    // Correction always covers the whole picture, whatever window the table was measured with.
    m_current.windowX = m_current.windowY = 0;
    m_current.windowWidth = image.GetWidth();
    m_current.windowHeight = image.GetHeight();
    m_current.useWindow = 1;
    const Settings& s = Global::g_settings;
    // A copy, so later calls changing m_current do not alter corrections already taken; the levels
    // pointer is shared, not duplicated.
    taken.shading = m_current;
    // Each correction needs both its mode bit and its debug setting; for example, mode 2 with
    // debugWb non-zero gives white balance only.
    taken.shade = (mode & kShading) && s.debugLsc != 0;
    taken.balance = (mode & kWhiteBalance) && s.debugWb != 0;
    // MakeGainMatrix limits each gain to 0 .. 5, whichever source the gains come from.
    taken.gains = m_gainsChosen ? ImageOps::MakeGainMatrix(m_gains[0], m_gains[1], m_gains[2])
                                : ImageOps::MakeGainMatrix(s.gainR, s.gainG, s.gainB);
    return true;
}

namespace {
// Read before the adjustments lock: never two of the program's locks at once.
int NewestSensorStatus() { return Global::g_intake.display.Info().SensorStatus(); }
}  // namespace

bool ApplyImageAdjustments(wxImage& image, int mode)
{
    return Global::g_adjustments.Apply(image, mode, NewestSensorStatus());
}

std::shared_ptr<PendingAdjustment> DeferImageAdjustments(const wxImage& image, int mode)
{
    return Global::g_adjustments.Defer(image, mode, NewestSensorStatus());
}

bool DeferImageAdjustments(const wxImage& image, PendingAdjustment& owed, int mode)
{
    return Global::g_adjustments.DeferInto(owed, image, mode, NewestSensorStatus());
}
