/*
 * Returns the translated advice shown when the digitizer cannot be opened.
 */
#include "app/ConnectHint.h"

#include <wx/intl.h>

wxString ConnectHint()
{
    return _("If it is plugged in, your user may not be allowed to use it: install the package's udev rule "
             "or join the \"video\" group, then plug the digitizer in again.");
}
