// What the capture worker uses besides its owner: the scanner through the delegate, the
// frame search, auto contrast, the program's JPEG writer and the plan's counters.
// ProgramCaptureServices binds the program's own parts.
#pragma once

#include <cstdint>
#include <functional>

#include "capture/RegionLevels.h"

#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/string.h>

class ICaptureServices {
public:
    virtual int FirmwareVersion() = 0;
    virtual bool IsPlusModel() = 0;
    virtual void PosFeedback(int value) = 0;
    virtual void CloseGraphAndWait() = 0;
    virtual bool SavePicture(const wxImage& image, const wxString& path) = 0;

    // A tracking search: 2 found, -5 off position, 0 nothing; rectangles (-1, -1, 1, 1) when none.
    virtual int SearchROIs(const wxImage& still, wxRect& rectA, wxRect& rectB) = 0;
    virtual int LastHoleCentre() = 0;
    // The search band as (left, top) - (right, bottom) corners.
    virtual wxRect SearchBand() = 0;
    // The part of the still SearchROIs reads first; all of it unless the search says less.
    virtual wxRect SearchArea(const wxImage& still) { return wxRect(0, 0, still.GetWidth(), still.GetHeight()); }
    // SearchROIs, calling prepare with any other part of the still before reading it (the
    // band moved for a retry).
    virtual int SearchROIsReading(const wxImage& still, wxRect& rectA, wxRect& rectB,
                                  const std::function<void(const wxRect&)>& prepare)
    {
        (void)prepare;
        return SearchROIs(still, rectA, rectB);
    }
    virtual int SearchDpi() = 0;
    // Auto contrast over region (x, y, width, height) of an 8-bit RGB picture, in place;
    // measured holds the region's levels.
    virtual void AutoContrast(uint8_t* pixels, int width, int height, const wxRect& region,
                              const RegionLevels& measured, bool recompute) = 0;

    virtual wxString PlanName() = 0;
    virtual int FrameCounter() = 0;
    virtual int DirCounter() = 0;
    // A frame file is on disk: advance the counter and keep the plan file current.
    virtual void CommitFrame() = 0;

    // The worker's thread joins the crash reporter at its start and leaves it at its end.
    virtual bool RegisterWorkerThread() { return false; }
    virtual void UnregisterWorkerThread() {}

protected:
    ~ICaptureServices() = default;
};
