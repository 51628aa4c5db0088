// The program's name as the window shows it.
#pragma once

#include <wx/string.h>

namespace Global {
// "Lumivue KX" or "Lumivue KX+", empty until the main window has met the digitizer; the
// caption of the program's message boxes.
extern wxString AppTitle;
}
