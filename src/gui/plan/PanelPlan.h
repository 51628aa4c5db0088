// The plan page (slot 5): creates a plan in an export folder or continues one from its
// "plan.ini", then hands over to the film capture page; it also runs film cleaning.
// Its "Update" button runs the firmware update, after which the program closes.
#pragma once

#include "gui/plan/CleaningState.h"
#include "gui/plan/ExistingPlanChoice.h"
#include "gui/common/IPanelEvents.h"
#include "gui/plan/PanelPlanBase.h"

#include <wx/timer.h>

class IMainWindow;

class PanelPlan : public PanelPlanBase, public IPanelEvents {
public:
    static constexpr int kCleanTimerId = 112;
    static constexpr int kCleanTimerMs = 300;

    PanelPlan(wxWindow* parent, IMainWindow& main);

    // IPanelEvents
    void OnPanelShown() override;
    void OnAppClosing() override;
    void OnDeviceRemoved() override;

    // Film check before cleaning: true when a roll of film is loaded (the user is told).
    bool RollFilmPresent();
    void UpdateStartButton();
    bool CleaningRuns() const { return m_cleaning.Running(); }

protected:
    void OnCreateChosen(wxCommandEvent& event) override;
    void OnContinueChosen(wxCommandEvent& event) override;
    void OnPlanNameText(wxCommandEvent& event) override;
    void OnPlanNamePaste(wxClipboardTextEvent& event) override;
    void OnBrowseExportFolder(wxCommandEvent& event) override;
    void OnBrowsePlanFile(wxCommandEvent& event) override;
    void OnCleanStart(wxCommandEvent& event) override;
    void OnStartPlan(wxCommandEvent& event) override;
    void OnUpdate(wxCommandEvent& event) override;
    void OnCleanTimer(wxTimerEvent& event);

private:
    void EnableMode(bool create);
    bool CreatePlan();
    bool ContinuePlan();
    bool ContinuePlanFile(const wxString& path);
    ExistingPlanChoice::Answer AskAboutExistingPlan(const wxString& name);
    void HandOver();
    void EndCleaning();
    void Tell(const wxString& text, const wxString& caption, long icon);

    IMainWindow& m_main;
    wxTimer m_cleanTimer;
    CleaningState m_cleaning;
};
