/*
 * Places the content above an OK and Cancel button row in a vertical sizer. The content takes any
 * extra height, and SetSizerAndFit sizes the dialog to both before it is centred.
 */
#include "ServiceDialogLayout.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sizer.h>

void ServiceDialogLayout::Arrange(wxDialog* dialog, wxWindow* content)
{
    auto* buttons = new wxStdDialogButtonSizer;
    buttons->AddButton(new wxButton(dialog, wxID_OK));
    buttons->AddButton(new wxButton(dialog, wxID_CANCEL));
    // Realize orders and lays out the buttons for the platform, so it runs after both buttons are
    // added.
    buttons->Realize();

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(content, wxSizerFlags(1).Expand().Border(wxALL, dialog->FromDIP(8)));
    sizer->Add(buttons, wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT | wxBOTTOM, dialog->FromDIP(8)));
    dialog->SetSizerAndFit(sizer);
    dialog->CentreOnParent();
}
