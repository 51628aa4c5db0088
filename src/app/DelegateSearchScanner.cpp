#include "DelegateSearchScanner.h"

#include "LenscoreDelegate.h"

int DelegateSearchScanner::DeviceKind()
{
    return Global::g_camera.DeviceKind();
}

int DelegateSearchScanner::GetStoredDpi()
{
    return Global::g_camera.GetStoredDpi();
}

int DelegateSearchScanner::GetStoredSearchWidth()
{
    return Global::g_camera.GetStoredSearchWidth();
}

bool DelegateSearchScanner::SetStoredDpi(int dpi)
{
    return Global::g_camera.SetStoredDpi(dpi);
}

bool DelegateSearchScanner::SetStoredSearchWidth(int width)
{
    return Global::g_camera.SetStoredSearchWidth(width);
}
