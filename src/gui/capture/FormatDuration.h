// Elapsed time as "hh:mm:ss"; hours are not wrapped.
#pragma once

#include <wx/string.h>

wxString FormatDuration(long long milliseconds);
