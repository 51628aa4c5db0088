#include "gui/PanelPlaceholder.h"

#include <wx/sizer.h>
#include <wx/stattext.h>

PanelPlaceholder::PanelPlaceholder(wxWindow* parent, const wxString& title)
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
    SetSizer(sizer);
}
