/*
 * Measures and applies the frame search's resolution and search width, runs the hole-and-picture
 * search over a still and keeps the last hole for other threads. InitParams picks the dpi and
 * width from the settings, the scanner or a gate calibration, has the FrameSearch core place its
 * band and records the still height and format it was placed for. SearchROIs places the band again
 * when needed, runs the core search, turns its code into kFound, kOffPosition or kNotFound,
 * updates the last hole and writes the optional logs. The last hole and the published band and dpi
 * share one lock; the geometry itself is touched only by the searching thread.
 */
#include "capture/ROISearchDelegate.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include <wx/image.h>
#include <wx/log.h>

#include "plan/CurrentPlan.h"
#include "capture/DiagnosticFiles.h"
#include "capture/FrameIntake.h"
#include "capture/ISearchScanner.h"
#include "settings/Settings.h"

namespace Global {
ROISearchDelegate g_roiSearch;
}

namespace {

const wxRect kNoRect(-1, -1, 1, 1);

wxRect ToRect(const SearchRect& r)
{
    // SearchRect is inclusive, so the width counts both edges: left 10 and right 19 give width 10.
    return wxRect(r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1);
}

}  // namespace

void ROISearchDelegate::SetScanner(ISearchScanner* scanner)
{
    m_scanner = scanner;
}

RgbView ROISearchDelegate::ViewOf(const wxImage& image)
{
    if (!image.IsOk())
        return RgbView();
    return RgbView{image.GetData(), image.GetWidth(), image.GetHeight()};
}

int ROISearchDelegate::FilmFormat() const
{
    // A scanner whose DeviceKind is 7 gives format 2; any other scanner, or none, gives format 1.
    return m_scanner && m_scanner->DeviceKind() == 7 ? 2 : 1;
}

bool ROISearchDelegate::StoreCalibration(const FrameSearch::GateResult& gate)
{
    if (!m_scanner)
        return false;
    // The scanner keeps the width in thousandths of a millimetre, truncated: 1.5 mm is stored as
    // 1500.
    const int width = static_cast<int>(gate.gateMm * 1000);
    if (!m_scanner->SetStoredDpi(gate.dpi) || !m_scanner->SetStoredSearchWidth(width))
        return false;
    // Both values are read back, and the calibration counts only if the scanner returns exactly
    // what was written.
    return m_scanner->GetStoredDpi() == gate.dpi && m_scanner->GetStoredSearchWidth() == width;
}

bool ROISearchDelegate::InitParams(const RgbView& image, bool calibrate)
{
    if (!image.IsOk())
        return false;
    const Settings& s = Global::g_settings;
    int dpi = 0;
    double width = 0;
    if (calibrate) {
        FrameSearch::GateResult gate;
        // Calibration measures within the settings' dpi range and fails if the gate is not found
        // or the scanner will not keep the values; the measured values then replace any settings.
        if (!FrameSearch::MeasureGate(image, s.algoDpiMin, s.algoDpiMax, gate) || !StoreCalibration(gate))
            return false;
        dpi = gate.dpi;
        width = gate.gateMm;
    } else {
        // A nonzero dpi in the settings wins over the scanner's stored dpi; with neither, the dpi
        // is 0.
        dpi = s.algoDpi != 0 ? s.algoDpi : (m_scanner ? m_scanner->GetStoredDpi() : 0);
    }
    wxLogStatus("ROISearchDelegate: APPLIED dpi => %d", dpi);
    if (!calibrate)
        width = s.algoHole != 0 ? s.algoHole : (m_scanner ? m_scanner->GetStoredSearchWidth() : 0) / 1000.0;
    wxLogStatus("ROISearchDelegate: APPLIED search region width => %.3f", width);
    m_format = FilmFormat();
    // A failed placement leaves m_initialised and the recorded height and format as they were.
    if (!m_core.SetSearchGeometry(m_format, image.height, width, dpi))
        return false;
    m_core.AllocSearchBuffers();
    if (!m_core.IsReady())
        return false;
    wxLogStatus("ROISearchDelegate: APPLIED search region OK");
    PublishGeometry();
    m_initialised = true;
    // EnsureInitialised compares against these two, so a still of another height or a change of
    // film format places the band again.
    m_initHeight = image.height;
    m_initFormat = m_format;
    return true;
}

bool ROISearchDelegate::InitParams(const wxImage& image, bool calibrate)
{
    return InitParams(ViewOf(image), calibrate);
}

bool ROISearchDelegate::CalibrateSearch(const wxImage& image)
{
    return InitParams(image, true);
}

// The band is placed for one still height and one film format; a still of another
// height or a scanner of the other format places it again.
bool ROISearchDelegate::EnsureInitialised(const RgbView& image, int format)
{
    if (m_initialised && m_initHeight == image.height && m_initFormat == format)
        return true;
    return InitParams(image, false);
}

int ROISearchDelegate::SearchROIs(const RgbView& image, wxRect& rectA, wxRect& rectB, bool fresh,
                                  const std::function<void(const wxRect&)>& beforeRead)
{
    // Both rectangles are set to "none" first, so each early return and each failed search leaves
    // them that way.
    rectA = rectB = kNoRect;
    if (!image.IsOk())
        return kNotFound;
    try {
        if (!EnsureInitialised(image, FilmFormat()))
            return kNotFound;
        HoleRecord hole;
        SearchRect frame;
        const auto start = std::chrono::steady_clock::now();
        FrameSearch::BandReader reader;
        if (beforeRead)
            reader = [&beforeRead](const SearchRect& band) {
                beforeRead(wxRect(band.left, band.top, band.right - band.left, band.bottom - band.top));
            };
        // A fresh search forgets the tracked hole columns; a tracking search, used while
        // capturing, keeps them.
        const int code = m_core.Kadrix_FindHoleAndFrmae(image, hole, frame,
                                                        fresh ? FrameSearch::kFresh : FrameSearch::kTracking, reader);
        const long elapsedMs = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
        // Published after each search, so the panel's band and dpi match what this search used.
        PublishGeometry();
        int result = kNotFound;
        if (code == FrameSearch::kFound) {
            SetLastHole(hole);
            rectA = rectB = ToRect(frame);
            result = kFound;
        } else {
            wxLogStatus("ROISearchDelegate: Kadrix_FindHoleAndFrmae => %d", code);
            // On failure the last hole keeps its other fields but loses its coordinates (all -1),
            // unless the hole was found off position, in which case that hole replaces it.
            HoleRecord last = GetLastHole();
            last.Left = last.Top = last.Right = last.Bottom = -1;
            if (code == FrameSearch::kOffPosition) {
                last = hole;
                result = kOffPosition;
            }
            SetLastHole(last);
        }
        // The coordinate log follows tracking searches only, so preview searches never write to
        // it.
        if (!fresh)
            WriteCoordinateLog(GetLastHole());
        if (Global::g_settings.debugDebug == 1)
            WriteHoleLocation(result == kFound, elapsedMs, GetLastHole(), frame);
        return result;
    } catch (...) {
        rectA = rectB = kNoRect;
        return kNotFound;
    }
}

int ROISearchDelegate::SearchROIs(const wxImage& image, wxRect& rectA, wxRect& rectB, bool fresh,
                                  const std::function<void(const wxRect&)>& beforeRead)
{
    return SearchROIs(ViewOf(image), rectA, rectB, fresh, beforeRead);
}

void ROISearchDelegate::WriteCoordinateLog(const HoleRecord& hole) const
{
    if (Global::g_settings.logCoord == 0)
        return;
    const wxString folder = Global::g_plan.PlanFolder();
    if (folder.empty())
        return;
    const int counter = Global::g_plan.FrameCounter();
    std::string line = DiagnosticFiles::Format("[%d]: \t (L)%d, (T)%d, (R)%d, (B)%d\n", counter, hole.Left,
                                               hole.Top, hole.Right, hole.Bottom);
    // With debugOnestep at 0 the same line is written twice.
    if (Global::g_settings.debugOnestep == 0)
        line += line;
    const wxString path = DiagnosticFiles::Join(folder, "coord.log");
    // Counter 0 starts the file again, so each run's log begins empty; later frames append.
    if (counter == 0)
        DiagnosticFiles::Rewrite(path, line);
    else
        DiagnosticFiles::Append(path, line);
}

void ROISearchDelegate::WriteHoleLocation(bool good, long elapsedMs, const HoleRecord& hole,
                                          const SearchRect& frame) const
{
    // The exposure and frame numbers come from the latest frame the intake holds, read when the
    // line is written.
    const FrameInfo info = Global::g_intake.latest.Peek();
    DiagnosticFiles::AppendDebug(
        "FilmHoleLocation.txt",
        DiagnosticFiles::Format("%s,%04d,EV,%04d,Num,%04d,exeTime,%04ld,FilmHole,X,%04d,Y,%04d,W,%04d,H,%04d,"
                                "Frame,X,%04d,Y,%04d,W,%04d,H,%04d, \n",
                                good ? "Good" : "Fail", info.FrameNumber(), info.ExposureType(),
                                Global::g_plan.FrameCounter(), elapsedMs, hole.Left, hole.Top, hole.Right - hole.Left,
                                hole.Bottom - hole.Top, frame.left, frame.top, frame.right - frame.left,
                                frame.bottom - frame.top));
}

void ROISearchDelegate::SetLastHole(const HoleRecord& hole)
{
    std::lock_guard hold(m_lastHoleLock);
    m_lastHole = hole;
}

HoleRecord ROISearchDelegate::GetLastHole() const
{
    std::lock_guard hold(m_lastHoleLock);
    return m_lastHole;
}

void ROISearchDelegate::PublishGeometry()
{
    const SearchGeometry& g = m_core.Geometry();
    // The band and dpi share the last hole's lock, so a reader never sees a half-written band.
    std::lock_guard hold(m_lastHoleLock);
    m_shownBand = g.band;
    m_shownDpi = g.dpi;
}

int ROISearchDelegate::GetSearchDpi() const
{
    std::lock_guard hold(m_lastHoleLock);
    return m_shownDpi;
}

wxRect ROISearchDelegate::FirstReadArea(const wxImage& image)
{
    const RgbView view = ViewOf(image);
    const wxRect whole(0, 0, view.width, view.height);
    if (!view.IsOk() || !EnsureInitialised(view, FilmFormat()))
        return whole;
    const SearchGeometry& g = m_core.Geometry();
    // The band is clipped to the still, so a band reaching past its edges gives only the part that
    // exists.
    return wxRect(g.band.left, g.band.top, g.searchW, g.bandH).Intersect(whole);
}

SearchRect ROISearchDelegate::GetSearchBand() const
{
    std::lock_guard hold(m_lastHoleLock);
    return m_shownBand;
}

void ROISearchDelegate::Reset()
{
    m_initialised = false;
    // A fresh core drops the old geometry and search state; publishing it replaces the band and
    // dpi other threads see.
    m_core = FrameSearch();
    SetLastHole(HoleRecord());
    PublishGeometry();
}
