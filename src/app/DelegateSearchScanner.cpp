/*
 * Passes the search's scanner calls through to the global camera delegate. It keeps the last good
 * stored values for when a read fails, and turns values the search geometry cannot use into 0.
 */
#include "app/DelegateSearchScanner.h"

#include "app/LenscoreDelegate.h"
#include "capture/SearchGeometry.h"

#include <wx/log.h>

namespace {
// A positive read is remembered and returned; zero or negative gives the last positive value, or
// -1 before any read succeeded.
int Known(int read, std::atomic<int>& last)
{
    if (read > 0)
        last = read;
    return read > 0 ? read : last.load();
}

// A value the search cannot work with reads as unknown (0), so the search is never set
// up from it; said once per value.
int Checked(int value, bool supported, const char* what, std::atomic<int>& lastRefused)
{
    if (value <= 0 || supported)
        return value;
    if (lastRefused.exchange(value) != value)
        wxLogStatus("DelegateSearchScanner: the digitizer's %s %d is outside what the search supports", what, value);
    return 0;
}
}  // namespace

int DelegateSearchScanner::DeviceKind()
{
    return Global::g_camera.DeviceKind();
}

int DelegateSearchScanner::GetStoredDpi()
{
    const int dpi = Known(Global::g_camera.GetStoredDpi(), m_lastDpi);
    return Checked(dpi, SearchGeometry::Supports(dpi, 1.0), "resolution", m_refusedDpi);
}

int DelegateSearchScanner::GetStoredSearchWidth()
{
    const int width = Known(Global::g_camera.GetStoredSearchWidth(), m_lastSearchWidth);
    // The width is divided by 1000 before the check; e.g. 35000 is tested as 35.0 at
    // SearchGeometry::kMinDpi.
    return Checked(width, SearchGeometry::Supports(SearchGeometry::kMinDpi, width / 1000.0), "search width",
                   m_refusedSearchWidth);
}

bool DelegateSearchScanner::SetStoredDpi(int dpi)
{
    return Global::g_camera.SetStoredDpi(dpi);
}

bool DelegateSearchScanner::SetStoredSearchWidth(int width)
{
    return Global::g_camera.SetStoredSearchWidth(width);
}

void DelegateSearchScanner::Remember()
{
    GetStoredDpi();
    GetStoredSearchWidth();
}
