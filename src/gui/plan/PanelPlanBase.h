// Layout of the plan page: the welcome line, the create and continue choices with their
// fields and browse buttons, the "Film Clean" box, "Start Your Plan" and the update box.
// Holds no state and no behaviour; each wired event goes to one protected virtual handler
// that PanelPlan overrides.
#pragma once

#include <wx/panel.h>

class wxButton;
class wxRadioButton;
class wxStaticText;
class wxTextCtrl;

class PanelPlanBase : public wxPanel {
public:
    explicit PanelPlanBase(wxWindow* parent);

protected:
    virtual void OnCreateChosen(wxCommandEvent&) {}
    virtual void OnContinueChosen(wxCommandEvent&) {}
    virtual void OnPlanNameText(wxCommandEvent&) {}
    virtual void OnPlanNamePaste(wxClipboardTextEvent& event) { event.Skip(); }
    virtual void OnBrowseExportFolder(wxCommandEvent&) {}
    virtual void OnBrowsePlanFile(wxCommandEvent&) {}
    virtual void OnCleanStart(wxCommandEvent&) {}
    virtual void OnStartPlan(wxCommandEvent&) {}
    virtual void OnUpdate(wxCommandEvent&) {}

    wxStaticText* welcomeLine = nullptr;
    wxRadioButton* createChoice = nullptr;
    wxTextCtrl* planName = nullptr;
    wxStaticText* exportLabel = nullptr;
    wxTextCtrl* exportFolder = nullptr;
    wxButton* exportBrowse = nullptr;
    wxRadioButton* continueChoice = nullptr;
    wxTextCtrl* planFile = nullptr;
    wxButton* planBrowse = nullptr;
    wxButton* cleanButton = nullptr;
    wxButton* startButton = nullptr;
    wxButton* updateButton = nullptr;
};
