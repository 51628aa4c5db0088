/*
 * Takes snapshots of the three global drop counters and subtracts an earlier snapshot to get one
 * run's own drops. The same counts fill the message given when a run saved nothing.
 */
#include "app/CaptureDrops.h"

#include "capture/QueueCaptureThread.h"
#include "capture/ROISearchDelegate.h"

#include <cstdio>

CaptureDrops CaptureDrops::Now()
{
    return {Global::g_failedSearches.Get(), Global::g_offPositionSearches.Get(), Global::g_lostExposures.Get()};
}

CaptureDrops CaptureDrops::Since(const CaptureDrops& start) const
{
    return {notFound - start.notFound, offPosition - start.offPosition, lostExposures - start.lostExposures};
}

std::string CaptureDrops::NothingSavedReason() const
{
    // snprintf cuts the message to 255 characters if the numbers ever make it longer.
    char text[256];
    std::snprintf(text, sizeof text,
                  "no frame was saved: the hole was not found in %d stills and off position in %d, "
                  "%d film frames were lost on their way from the digitizer (search resolution %d dpi)",
                  notFound, offPosition, lostExposures, Global::g_roiSearch.GetSearchDpi());
    return text;
}
