// Layout of the main window: the plan label at the top, the panel area that holds the one
// shown page, and a bottom row with Help and Exit. Holds no state and no behaviour; each
// wired event goes to one protected virtual handler that MainDialog overrides.
#pragma once

#include <wx/frame.h>

class wxButton;
class wxBoxSizer;
class wxStaticText;

class MainDialogBase : public wxFrame {
public:
    explicit MainDialogBase(wxWindow* parent);

    // Like a dialog, the window is initialised (OnInitDialog) when it is first shown.
    bool Show(bool show = true) override;

protected:
    virtual void OnInitDialog(wxInitDialogEvent& event) { event.Skip(); }
    // Close box and Exit alike.
    virtual void OnCloseDialog(wxCloseEvent& event) { event.Skip(); }
    virtual void OnHelp(wxCommandEvent&) {}

    wxStaticText* planLabel = nullptr;
    wxBoxSizer* panelArea = nullptr;
    wxButton* helpButton = nullptr;
    wxButton* exitButton = nullptr;

private:
    void OnExitButton(wxCommandEvent&) { Close(); }

    bool m_initialised = false;
};
