/*
 * Answers dialogs without showing them. A set m_showNext is consumed and yields wxID_NONE;
 * otherwise the title and any message go to stderr and wxID_OK is returned.
 */
#include "app/UnattendedDialogs.h"

#include <wx/dialog.h>
#include <wx/msgdlg.h>

#include <cstdio>

int UnattendedDialogs::Enter(wxDialog* dialog)
{
    if (m_showNext) {
        m_showNext = false;
        return wxID_NONE;
    }
    wxString text = dialog->GetTitle();
    if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog))
        text << ": " << box->GetMessage();
    std::fprintf(stderr, "kadrix: dialog answered with OK: %s\n", static_cast<const char*>(text.utf8_str()));
    std::fflush(stderr);
    return wxID_OK;
}
