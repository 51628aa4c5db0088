/*
 * Builds the plan page's controls and sizers, then wires each control's event to the matching
 * protected virtual handler. The page is one vertical column: the welcome line, the create choice
 * with its name field and export row, the continue choice with its file row, a stretching gap, and
 * a bottom row with the clean box, the start button and the update box. Each lambda calls a
 * virtual member, so a derived page's overrides receive the events.
 */
#include "gui/plan/PanelPlanBase.h"

#include "gui/common/AccessibleName.h"
#include "gui/common/CaptionedBox.h"

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {
wxButton* NamedButton(wxWindow* parent, const wxString& label, const wxString& tip)
{
    // A button's label is its accessible name; it follows the label when that changes.
    auto* button = new wxButton(parent, wxID_ANY, label);
    button->SetToolTip(tip);
    return button;
}
}

PanelPlanBase::PanelPlanBase(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL)
{
    // Every size goes through FromDIP, so the page keeps its proportions on high-DPI screens.
    SetMinSize(FromDIP(wxSize(700, 500)));
    const int gap = FromDIP(5);
    const int indent = FromDIP(24);

    // Starts without text, in a 16-point bold copy of its default font.
    welcomeLine = new wxStaticText(this, wxID_ANY, wxString());
    wxFont big = welcomeLine->GetFont();
    big.SetPointSize(16);
    big.SetWeight(wxFONTWEIGHT_BOLD);
    welcomeLine->SetFont(big);

    // wxRB_GROUP opens a new radio group; the continue choice below has no such flag, so it joins
    // this group and the two exclude each other.
    createChoice = new wxRadioButton(this, wxID_ANY, _("Create Your Movie Plan Name :"), wxDefaultPosition,
                                     wxDefaultSize, wxRB_GROUP);
    planName = new wxTextCtrl(this, wxID_ANY);
    AccessibleName::Set(planName, _("Plan name"));
    exportLabel = new wxStaticText(this, wxID_ANY, _("Default export folder :"));
    // Read-only for the user, like the plan file field below, so their text has to be set by code.
    exportFolder = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
    AccessibleName::Set(exportFolder, _("Export folder"));
    exportBrowse = NamedButton(this, _("Browse..."), _("Choose the folder for new plans"));
    continueChoice = new wxRadioButton(this, wxID_ANY, _("Continue Your Movie Plan :"));
    planFile = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
    AccessibleName::Set(planFile, _("Plan file"));
    planBrowse = NamedButton(this, _("Browse..."), _("Choose the plan file to continue"));

    auto* cleanBox = CaptionedBox::Make(this, _("Film Clean"));
    // Controls inside a static box sizer are made children of its static box, as wxWidgets
    // expects.
    cleanButton = NamedButton(cleanBox->GetStaticBox(), _("Start"), _("Clean the film path (no film loaded)"));
    cleanBox->Add(cleanButton, wxSizerFlags().Border(wxALL, gap));
    startButton = NamedButton(this, _("Start Your Plan"), _("Create or continue the plan and go to film capture"));
    auto* updateBox = new wxStaticBoxSizer(wxVERTICAL, this, wxString());
    updateButton = NamedButton(updateBox->GetStaticBox(), _("Update"), _("Update the digitizer's firmware"));
    updateBox->Add(updateButton, wxSizerFlags().Border(wxALL, gap));

    auto* exportRow = new wxBoxSizer(wxHORIZONTAL);
    exportRow->Add(exportFolder, wxSizerFlags(1).CenterVertical());
    exportRow->Add(exportBrowse, wxSizerFlags().CenterVertical().Border(wxLEFT, gap));
    auto* fileRow = new wxBoxSizer(wxHORIZONTAL);
    fileRow->Add(planFile, wxSizerFlags(1).CenterVertical());
    fileRow->Add(planBrowse, wxSizerFlags().CenterVertical().Border(wxLEFT, gap));

    // Stretch spacers on both sides keep the start button between the clean box and the update box
    // at the row's ends, all aligned to the bottom.
    auto* lower = new wxBoxSizer(wxHORIZONTAL);
    lower->Add(cleanBox, wxSizerFlags().Bottom());
    lower->AddStretchSpacer();
    lower->Add(startButton, wxSizerFlags().Bottom().Border(wxALL, gap));
    lower->AddStretchSpacer();
    lower->Add(updateBox, wxSizerFlags().Bottom());

    auto* page = new wxBoxSizer(wxVERTICAL);
    page->Add(welcomeLine, wxSizerFlags().Center().Border(wxALL, 3 * gap));
    page->Add(createChoice, wxSizerFlags().Border(wxTOP | wxLEFT | wxRIGHT, 2 * gap));
    page->Add(planName, wxSizerFlags().Expand().Border(wxLEFT, indent).Border(wxRIGHT | wxTOP, gap));
    page->Add(exportLabel, wxSizerFlags().Border(wxLEFT, indent).Border(wxTOP, 2 * gap));
    page->Add(exportRow, wxSizerFlags().Expand().Border(wxLEFT, indent).Border(wxRIGHT | wxTOP, gap));
    page->AddSpacer(4 * gap);
    page->Add(continueChoice, wxSizerFlags().Border(wxLEFT | wxRIGHT, 2 * gap));
    page->Add(fileRow, wxSizerFlags().Expand().Border(wxLEFT, indent).Border(wxRIGHT | wxTOP, gap));
    // This spacer takes all spare height, which keeps the bottom row at the foot of the page.
    page->AddStretchSpacer();
    page->Add(lower, wxSizerFlags().Expand().Border(wxALL, gap));
    SetSizer(page);

    // Bound only after every control exists; the base class's own handler bodies do nothing.
    createChoice->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent& e) { OnCreateChosen(e); });
    continueChoice->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent& e) { OnContinueChosen(e); });
    planName->Bind(wxEVT_TEXT, [this](wxCommandEvent& e) { OnPlanNameText(e); });
    // The paste event arrives before the text is inserted; the base handler skips it so the paste
    // goes ahead, and an override that does not skip stops it.
    planName->Bind(wxEVT_TEXT_PASTE, [this](wxClipboardTextEvent& e) { OnPlanNamePaste(e); });
    exportBrowse->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { OnBrowseExportFolder(e); });
    planBrowse->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { OnBrowsePlanFile(e); });
    cleanButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { OnCleanStart(e); });
    startButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { OnStartPlan(e); });
    updateButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { OnUpdate(e); });
}
