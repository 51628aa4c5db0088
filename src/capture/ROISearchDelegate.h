// The frame search's front end: takes the resolution and search width from the settings
// or the scanner, calibrates them from an empty gate, runs the hole-and-picture search
// over full stills and keeps the last hole. One instance serves the program
// (Global::g_roiSearch); searches run on one thread at a time (the capture worker while
// capturing, the GUI thread otherwise). The last hole has its own lock so the panel may
// read it while the worker searches.
#pragma once

#include <functional>
#include <mutex>

#include <wx/gdicmn.h>

#include "capture/FrameSearch.h"
#include "capture/HoleRecord.h"
#include "image/RgbView.h"
#include "capture/SearchRect.h"

class ISearchScanner;
class wxImage;

class ROISearchDelegate {
public:
    // SearchROIs results.
    static constexpr int kFound = 2;
    static constexpr int kOffPosition = -5;
    static constexpr int kNotFound = 0;

    // The scanner the stored values come from (not owned; null: none).
    void SetScanner(ISearchScanner* scanner);

    bool InitParams(const RgbView& image, bool calibrate);
    bool InitParams(const wxImage& image, bool calibrate);
    // Measures resolution and gate position from a still with an empty gate and stores
    // both in the scanner.
    bool CalibrateSearch(const wxImage& image);
    // 2 found, -5 found only off position, 0 not found or not ready. Both rectangles
    // receive the picture (x, y, width, height); (-1, -1, 1, 1) when there is none.
    // fresh: forget the tracked hole columns (preview); else track them (capture).
    // beforeRead is called with each part of the image before the search reads it: the
    // band, and the band moved up and down only when a retry needs it.
    int SearchROIs(const RgbView& image, wxRect& rectA, wxRect& rectB, bool fresh,
                   const std::function<void(const wxRect&)>& beforeRead = {});
    int SearchROIs(const wxImage& image, wxRect& rectA, wxRect& rectB, bool fresh,
                   const std::function<void(const wxRect&)>& beforeRead = {});

    // The part of the still a tracking search reads first, before any retry (all of the
    // still when the search cannot place its band yet). Places the band as the search would.
    wxRect FirstReadArea(const wxImage& image);

    HoleRecord GetLastHole() const;
    int GetSearchDpi() const;
    SearchRect GetSearchBand() const;
    // Forgets the geometry, so the next search initialises again (settings changed).
    void Reset();

    static RgbView ViewOf(const wxImage& image);

private:
    int FilmFormat() const;
    bool EnsureInitialised(const RgbView& image, int format);
    bool StoreCalibration(const FrameSearch::GateResult& gate);
    void SetLastHole(const HoleRecord& hole);
    void WriteCoordinateLog(const HoleRecord& hole) const;
    void WriteHoleLocation(bool good, long elapsedMs, const HoleRecord& hole, const SearchRect& frame) const;

    ISearchScanner* m_scanner = nullptr;
    FrameSearch m_core;
    int m_format = 1;
    bool m_initialised = false;
    int m_initHeight = 0;   // the still height the band was placed for
    int m_initFormat = 0;
    void PublishGeometry();

    mutable std::mutex m_lastHoleLock;
    HoleRecord m_lastHole;  // guarded by m_lastHoleLock
    // Copies of the search geometry for readers on other threads (the preview draws the
    // band while the capture worker searches); guarded by m_lastHoleLock.
    SearchRect m_shownBand{};
    int m_shownDpi = 0;
};

namespace Global {
extern ROISearchDelegate g_roiSearch;
}
