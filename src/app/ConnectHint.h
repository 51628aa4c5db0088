// What a person can do when the digitizer cannot be opened: besides a loose cable, the
// usual cause on Linux is a user who may not open the device node.
#pragma once

#include <wx/string.h>

wxString ConnectHint();
