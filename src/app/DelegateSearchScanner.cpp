#include "app/DelegateSearchScanner.h"

#include "app/LenscoreDelegate.h"

namespace {
int Known(int read, std::atomic<int>& last)
{
    if (read > 0)
        last = read;
    return read > 0 ? read : last.load();
}
}  // namespace

int DelegateSearchScanner::DeviceKind()
{
    return Global::g_camera.DeviceKind();
}

int DelegateSearchScanner::GetStoredDpi()
{
    return Known(Global::g_camera.GetStoredDpi(), m_lastDpi);
}

int DelegateSearchScanner::GetStoredSearchWidth()
{
    return Known(Global::g_camera.GetStoredSearchWidth(), m_lastSearchWidth);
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
