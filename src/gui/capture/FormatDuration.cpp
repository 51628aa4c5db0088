/*
 * Drops the part below a second; 3723999 ms gives hours 1, minutes 62 % 60 = 2, seconds 3723 % 60
 * = 3, so "01:02:03".
 */
#include "gui/capture/FormatDuration.h"

wxString FormatDuration(long long milliseconds)
{
    const long long seconds = (milliseconds / 1000) % 60;
    const long long minutes = (milliseconds / 60000) % 60;
    const long long hours = milliseconds / 3600000;
    return wxString::Format("%02lld:%02lld:%02lld", hours, minutes, seconds);
}
