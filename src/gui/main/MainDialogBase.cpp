/*
 * Builds the main frame's fixed layout and wires its events to protected virtuals. The close box
 * and the Exit button both end in OnCloseDialog, Help goes to OnHelp, and the first Show sends the
 * init event that reaches OnInitDialog.
 */
#include "gui/main/MainDialogBase.h"

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

MainDialogBase::MainDialogBase(wxWindow* parent)
    : wxFrame(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
              wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxMAXIMIZE_BOX | wxCLOSE_BOX | wxRESIZE_BORDER)
{
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    // FromDIP scales 700 by 650 for the screen's DPI; the same size is the minimum, so the window
    // can grow but never shrink below it.
    const wxSize size = FromDIP(wxSize(700, 650));
    SetMinSize(size);
    SetSize(size);

    planLabel = new wxStaticText(this, wxID_ANY, _("Plan Name"));
    wxFont bold = planLabel->GetFont();
    bold.SetPointSize(12);
    bold.SetWeight(wxFONTWEIGHT_BOLD);
    planLabel->SetFont(bold);
    panelArea = new wxBoxSizer(wxVERTICAL);
    helpButton = new wxButton(this, wxID_ANY, _("Help"));
    exitButton = new wxButton(this, wxID_ANY, _("Exit"));
    helpButton->SetToolTip(_("About this program and the digitizer"));
    exitButton->SetToolTip(_("Close the program"));

    auto* bottom = new wxBoxSizer(wxHORIZONTAL);
    bottom->AddStretchSpacer();
    bottom->Add(helpButton, wxSizerFlags().Border(wxALL, FromDIP(5)));
    bottom->Add(exitButton, wxSizerFlags().Border(wxALL, FromDIP(5)));
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(planLabel, wxSizerFlags().Border(wxLEFT | wxRIGHT | wxTOP, FromDIP(5)));
    // Only the panel area has proportion 1, so it takes all extra height while the label and the
    // button row keep their best height.
    top->Add(panelArea, wxSizerFlags(1).Expand().Border(wxALL, FromDIP(5)));
    top->Add(bottom, wxSizerFlags().Expand());
    SetSizer(top);
    Centre();

    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent& event) { OnInitDialog(event); });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) { OnCloseDialog(event); });
    helpButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) { OnHelp(event); });
    exitButton->Bind(wxEVT_BUTTON, &MainDialogBase::OnExitButton, this);
}

bool MainDialogBase::Show(bool show)
{
    // The flag sends the init event once, before the frame first becomes visible; hiding and
    // showing again does not repeat it.
    if (show && !m_initialised) {
        m_initialised = true;
        InitDialog();
    }
    return wxFrame::Show(show);
}
