/*
 * Drives the plan page: choosing between creating a new plan and continuing one from its file,
 * checking the name, picking folders, and starting the plan before handing over to the capture
 * panel. It also runs film cleaning: OnCleanStart sends the cleaning command and starts
 * m_cleaning, a timer that runs for the panel's whole life checks the transport's idle flag, and
 * cleaning ends when the transport goes idle, time runs out or the device is removed. The start
 * button is enabled only through UpdateStartButton, which keeps it disabled while cleaning runs.
 */
#include "gui/plan/PanelPlan.h"

#include "gui/update/FirmwareUpdateFlow.h"

#include "app/LenscoreDelegate.h"
#include "capture/StatusFlags.h"
#include "gui/plan/ExistingPlanChoice.h"
#include "gui/plan/ExportFolder.h"
#include "gui/common/AppTitle.h"
#include "gui/common/BusyWait.h"
#include "gui/common/CloseHold.h"
#include "gui/common/IMainWindow.h"
#include "gui/plan/PlanNameFilter.h"
#include "gui/common/RollFilmCheck.h"
#include "gui/common/StallTrace.h"
#include "gui/plan/StartButtonRule.h"
#include "plan/CurrentPlan.h"
#include "settings/AppPaths.h"
#include "settings/Settings.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/valtext.h>

#include <thread>

namespace {
// Between two reads of the film bit; keeps the command channel from being flooded.
constexpr std::chrono::milliseconds kFilmReadPause{10};
}

// The cleaning timer starts here and ticks for the panel's whole life; OnCleanTimer does nothing
// unless cleaning is running.
PanelPlan::PanelPlan(wxWindow* parent, IMainWindow& main)
    : PanelPlanBase(parent), m_main(main), m_cleanTimer(this, kCleanTimerId)
{
    welcomeLine->SetLabel(_("Welcome to use ") + Global::AppTitle);
    // Excluded characters are rejected as they are typed; OnPlanNameText and OnPlanNamePaste cover
    // the other ways text gets in.
    wxTextValidator validator(wxFILTER_EXCLUDE_CHAR_LIST);
    validator.SetCharExcludes(PlanNameFilter::kExcluded);
    planName->SetValidator(validator);

    createChoice->SetValue(true);
    continueChoice->SetValue(false);
    EnableMode(true);
    Bind(wxEVT_TIMER, &PanelPlan::OnCleanTimer, this, kCleanTimerId);
    // Stopped only by OnAppClosing.
    m_cleanTimer.Start(kCleanTimerMs);
}

// Each time the page is shown it returns to create mode with an empty name, the default export
// folder and an empty plan file.
void PanelPlan::OnPanelShown()
{
    createChoice->SetValue(true);
    planName->Enable();
    planName->ChangeValue(wxString());
    exportBrowse->Enable();
    exportFolder->Enable();
    // Default creates the folder when it is missing, so showing the page can create it on disk.
    exportFolder->ChangeValue(ExportFolder::Default(Global::AppTitle));
    continueChoice->SetValue(false);
    planBrowse->Disable();
    planFile->Disable();
    planFile->ChangeValue(wxString());
    m_main.SetPlanLabel(wxString());
    UpdateStartButton();
}

void PanelPlan::OnAppClosing()
{
    // No cleaning tick runs while the program closes.
    m_cleanTimer.Stop();
}

void PanelPlan::OnDeviceRemoved()
{
    // Abort returns false when no cleaning was running, and then there is nothing to undo or
    // report.
    if (!m_cleaning.Abort())
        return;
    EndCleaning();
    // Told after the notification has been handled, not inside it.
    CallAfter([this] {
        Tell(_("The digitizer was disconnected; film cleaning stopped."), Global::AppTitle, wxICON_WARNING);
    });
}

// Create mode enables the name and export folder; continue mode enables only the plan file and its
// browse button.
void PanelPlan::EnableMode(bool create)
{
    planName->Enable(create);
    exportFolder->Enable(create);
    exportBrowse->Enable(create);
    planFile->Enable(!create);
    planBrowse->Enable(!create);
}

void PanelPlan::OnCreateChosen(wxCommandEvent&)
{
    EnableMode(true);
    UpdateStartButton();
}

void PanelPlan::OnContinueChosen(wxCommandEvent&)
{
    EnableMode(false);
    UpdateStartButton();
}

void PanelPlan::UpdateStartButton()
{
    StartButtonRule::Fields fields;
    fields.createMode = createChoice->GetValue();
    fields.planName = planName->GetValue();
    fields.exportFolder = exportFolder->GetValue();
    fields.planFile = planFile->GetValue();
    // Cleaning disables the start button whatever the fields hold.
    startButton->Enable(!m_cleaning.Running() && StartButtonRule::Allows(fields));
}

void PanelPlan::OnPlanNameText(wxCommandEvent&)
{
    // Typed and pasted text is filtered before it arrives; this catches any other way in
    // (dropped text, input methods).
    const wxString text = planName->GetValue();
    const wxString kept = PlanNameFilter::WithoutExcluded(text);
    if (kept != text) {
        // The cursor moves back by the number of removed characters: a five-character text with
        // the cursor at its end and one character removed puts the cursor at 4, and the value is
        // never allowed below 0.
        const long point = planName->GetInsertionPoint() - static_cast<long>(text.length() - kept.length());
        // ChangeValue sends no text event, so this handler does not call itself again.
        planName->ChangeValue(kept);
        planName->SetInsertionPoint(std::max(0L, point));
        wxBell();
    }
    UpdateStartButton();
}

// Reads the clipboard itself to see whether the paste would bring in excluded characters.
void PanelPlan::OnPlanNamePaste(wxClipboardTextEvent& event)
{
    wxString text;
    if (wxTheClipboard->Open()) {
        wxTextDataObject data;
        // Only Unicode text is read; otherwise text stays empty, equals its filtered copy, and the
        // normal paste goes ahead.
        if (wxTheClipboard->IsSupported(wxDF_UNICODETEXT) && wxTheClipboard->GetData(data))
            text = data.GetText();
        wxTheClipboard->Close();
    }
    const wxString kept = PlanNameFilter::WithoutExcluded(text);
    if (kept == text) {
        // Nothing needs removing, so the control's own paste is allowed to go ahead.
        event.Skip();
        return;
    }
    // The filtered text is inserted at the cursor; since Skip is not called, the control's own
    // paste does not also happen.
    planName->WriteText(kept);
    wxBell();
}

void PanelPlan::OnBrowseExportFolder(wxCommandEvent&)
{
    wxDirDialog dialog(this, _("Select Export folder"), ExportFolder::Default(Global::AppTitle));
    if (dialog.ShowModal() != wxID_OK)
        return;
    exportFolder->ChangeValue(dialog.GetPath());
    UpdateStartButton();
    // The chosen folder is stored as the settings' browse folder.
    Global::g_settings.browseDir = dialog.GetPath();
}

void PanelPlan::OnBrowsePlanFile(wxCommandEvent&)
{
    const wxString start = ExportFolder::Default(Global::AppTitle) + wxFileName::GetPathSeparator();
    // Only files named plan.ini can be picked, and they must exist.
    wxFileDialog dialog(this, _("Open plan file"), start, wxString(), "Plan File(plan.ini)|plan.ini",
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK)
        return;
    planFile->ChangeValue(dialog.GetPath());
    UpdateStartButton();
    // The browse folder becomes the folder holding the plan's folder: for a file in
    // Videos/App/Roll1 it is Videos/App, kept only when that folder exists.
    wxFileName plans = wxFileName::DirName(wxFileName(dialog.GetPath()).GetPath());
    plans.RemoveLastDir();
    if (plans.DirExists())
        Global::g_settings.browseDir = plans.GetPath();
}

void PanelPlan::OnStartPlan(wxCommandEvent&)
{
    // A start request is ignored while the page is hidden.
    if (!IsShown())
        return;
    const bool started = createChoice->GetValue() ? CreatePlan() : ContinuePlan();
    if (started)
        HandOver();
}

bool PanelPlan::CreatePlan()
{
    const wxString name = planName->GetValue();
    // The name must fit in file names; the limit is counted in bytes, not characters.
    if (!PlanNameFilter::FitsFileNames(name)) {
        Tell(wxString::Format(_("The plan name is too long: at most %d bytes are possible."),
                              static_cast<int>(PlanNameFilter::kMaxNameBytes)),
             Global::AppTitle, wxICON_WARNING);
        return false;
    }
    // The plan folder is the export folder joined with the plan name.
    const wxString folder = wxFileName(exportFolder->GetValue(), name).GetFullPath();
    if (ExistingPlanChoice::MustAsk(folder)) {
        // Continue loads the plan file already there, Cancel leaves the page as it is, and Start
        // anew goes on to write a fresh plan file over the old one.
        switch (ExistingPlanChoice::After(AskAboutExistingPlan(name))) {
        case ExistingPlanChoice::Step::ContinuePlan:
            return ContinuePlanFile(CurrentPlan::PlanFileIn(folder));
        case ExistingPlanChoice::Step::Stay:
            return false;
        case ExistingPlanChoice::Step::CreatePlan:
            break;
        }
    }
    // made records whether this call creates the folder, so that only such a folder is removed
    // after a failed save.
    const bool made = !wxDirExists(folder);
    // Mkdir is called without wxPATH_MKDIR_FULL, so the export folder itself must already exist.
    if (made && !wxFileName::Mkdir(folder, 0777)) {
        Tell(wxString::Format(_("The plan folder \"%s\" could not be created."), folder), Global::AppTitle,
             wxICON_WARNING);
        return false;
    }
    CurrentPlan& plan = Global::g_plan;
    // The plan is emptied and named, and its file path set, before the first save.
    plan.ResetPlan();
    plan.SetPlanName(name);
    Global::g_paths.planFile = CurrentPlan::PlanFileIn(folder);
    if (!plan.SavePlanFile()) {
        // No half-made plan: the state is emptied and a folder made here is taken back.
        const wxString path = Global::g_paths.planFile;
        plan.ResetPlan();
        if (made) {
            // wxLogNull keeps the removal calls from showing their own error messages.
            wxLogNull quiet;
            wxRemoveFile(path);
            wxRmdir(folder);
        }
        wxLogStatus("PanelPlan::CreatePlan: cannot write \"%s\".", path);
        Tell(wxString::Format(_("The plan file \"%s\" could not be written.\nIs the disk full or write-protected?"),
                              path),
             Global::AppTitle, wxICON_WARNING);
        return false;
    }
    plan.SetPlanSaved(false);
    return true;
}

ExistingPlanChoice::Answer PanelPlan::AskAboutExistingPlan(const wxString& name)
{
    wxMessageDialog ask(this,
                        wxString::Format(_("A plan named \"%s\" already exists in this folder.\nContinue it, or start "
                                           "it anew from frame 0? Its frame files stay on disk either way."),
                                         name),
                        Global::AppTitle, wxYES_NO | wxCANCEL | wxYES_DEFAULT | wxICON_QUESTION);
    // Yes is labelled as continuing and is the default; No starts anew; closing the dialog counts
    // as Cancel.
    ask.SetYesNoCancelLabels(_("&Continue the plan"), _("&Start anew"), wxID_CANCEL);
    switch (ask.ShowModal()) {
    case wxID_YES:
        return ExistingPlanChoice::Answer::Continue;
    case wxID_NO:
        return ExistingPlanChoice::Answer::StartAnew;
    default:
        return ExistingPlanChoice::Answer::Cancel;
    }
}

bool PanelPlan::ContinuePlan()
{
    return ContinuePlanFile(planFile->GetValue());
}

bool PanelPlan::ContinuePlanFile(const wxString& path)
{
    // A plan that cannot be loaded keeps the person on the page.
    if (!Global::g_plan.LoadPlanFile(path)) {
        wxMessageBox(_("Load plan failed!"), _("Message"), wxOK | wxCENTRE, this);
        return false;
    }
    const wxString folder = wxFileName(path).GetPath();
    // A write-protected folder only brings a warning; the plan still continues.
    if (!wxFileName::IsDirWritable(folder))
        Tell(wxString::Format(_("The plan folder \"%s\" is write-protected: no frames can be saved there."), folder),
             Global::AppTitle, wxICON_WARNING);
    return true;
}

void PanelPlan::HandOver()
{
    StallTrace::Flow trace("Start Your Plan");
    // The digitizer's graph is closed, behind a wait notice, before the capture panel is entered.
    BusyWait::Run(this, _("Stop the digitizer, please wait..."), [] { Global::g_camera.CloseGraphAndWait(); });
    m_main.SetPlanLabel(Global::g_plan.PlanName());
    m_main.EnterCapturePanel();
}

bool PanelPlan::RollFilmPresent()
{
    // Firmware at or below this version skips the check and counts as no film.
    if (Global::g_camera.GetFirmwareVersion() <= 0x100B)
        return false;
    RollFilmCheck::Verdict verdict = RollFilmCheck::Verdict::Pending;
    {
        CloseHold hold(&m_main);
        // While the bit is being polled, every window is disabled and the busy cursor shown; the
        // main window is held by CloseHold.
        wxWindowDisabler disabled;
        wxBusyCursor busy;
        RollFilmCheck check(RollFilmCheck::Clock::now());
        // The control bit is read every 10 ms until RollFilmCheck returns a verdict, and Yield
        // keeps the screen painting meanwhile.
        while (verdict == RollFilmCheck::Verdict::Pending) {
            verdict = check.Feed(Global::g_camera.ReadControlBit15(), RollFilmCheck::Clock::now());
            wxTheApp->Yield(true);
            std::this_thread::sleep_for(kFilmReadPause);
        }
    }
    // Only a Present verdict blocks cleaning; any other result lets it start.
    if (verdict != RollFilmCheck::Verdict::Present)
        return false;
    Tell(_("Please take off the roll film."), Global::AppTitle, wxICON_INFORMATION);
    return true;
}

void PanelPlan::OnCleanStart(wxCommandEvent&)
{
    // No second run can start, and a roll film still in place stops cleaning after the person has
    // been told to remove it.
    if (m_cleaning.Running() || RollFilmPresent())
        return;
    // If the command is refused, nothing is changed and the buttons stay usable.
    if (!Global::g_camera.SetCmd1100(1)) {
        Tell(_("The digitizer did not accept the cleaning command; cleaning did not start."), Global::AppTitle,
             wxICON_WARNING);
        return;
    }
    // Focus moves to the start button before the clean button is disabled, so it does not stay on
    // a disabled control.
    startButton->SetFocus();
    cleanButton->SetLabel(_("Cleaning..."));
    cleanButton->Disable();
    updateButton->Disable();
    // The idle flag is cleared before the run starts, so an idle report from before cleaning
    // cannot end it at the first tick.
    Global::TransportIdleFlag.Set(false);
    m_cleaning.Start(CleaningState::Clock::now());
    UpdateStartButton();
    // The button's label changed, so its width may change too.
    Layout();
}

void PanelPlan::OnCleanTimer(wxTimerEvent&)
{
    if (!m_cleaning.Running())
        return;
    // The start button is disabled again on every tick of a running clean.
    startButton->Disable();
    switch (m_cleaning.OnTick(Global::TransportIdleFlag.Get(), CleaningState::Clock::now())) {
    case CleaningState::Tick::Finished:
        EndCleaning();
        break;
    case CleaningState::Tick::TimedOut:
        EndCleaning();
        Tell(_("The digitizer did not report the end of film cleaning in time.\nThe buttons are available again."),
             Global::AppTitle, wxICON_WARNING);
        break;
    // Running and Idle leave everything as it is.
    default:
        break;
    }
}

void PanelPlan::EndCleaning()
{
    // By now m_cleaning is no longer running, so the start button can be enabled again if the
    // fields allow it.
    UpdateStartButton();
    cleanButton->SetLabel(_("Start"));
    cleanButton->Enable();
    updateButton->Enable();
    Layout();
}

void PanelPlan::Tell(const wxString& text, const wxString& caption, long icon)
{
    // The box is modal and belongs to this panel.
    wxMessageBox(text, caption, wxOK | icon, this);
}

void PanelPlan::OnUpdate(wxCommandEvent&)
{
    // Once the digitizer has been in update mode the program must start again.
    if (FirmwareUpdateFlow(this).Run())
        m_main.RequestClose();
}
