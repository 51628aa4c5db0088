/*
 * Builds the page as a 16-point title centred between two stretch spacers, with the optional Next
 * button aligned right below it.
 */
#include "gui/PanelPlaceholder.h"

#include "gui/MainDialog.h"

#include <wx/button.h>
#include <wx/intl.h>

#include <wx/sizer.h>
#include <wx/stattext.h>

PanelPlaceholder::PanelPlaceholder(wxWindow* parent, const wxString& title, int nextSlot)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL)
{
    auto* label = new wxStaticText(this, wxID_ANY, title);
    wxFont font = label->GetFont();
    font.SetPointSize(16);
    label->SetFont(font);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->AddStretchSpacer();
    sizer->Add(label, wxSizerFlags().Center());
    sizer->AddStretchSpacer();
    if (nextSlot >= 0) {
        auto* next = new wxButton(this, wxID_ANY, _("Next"));
        // The slot is captured by value and the main window is looked up at click time, so a click
        // after it is gone does nothing.
        next->Bind(wxEVT_BUTTON, [nextSlot](wxCommandEvent&) {
            if (Global::TheMainDialog)
                Global::TheMainDialog->ShowPanel(nextSlot);
        });
        sizer->Add(next, wxSizerFlags().Right().Border(wxALL, FromDIP(5)));
    }
    SetSizer(sizer);
}
