#include "gui/main/MainDialog.h"

#include "app/ConnectHint.h"
#include "app/Config.h"
#include "app/LenscoreDelegate.h"
#include "capture/FrameIntake.h"
#include "capture/StatusFlags.h"
#include "gui/main/AboutText.h"
#include "gui/main/PlanPageDigitizer.h"
#include "gui/common/BoundedWait.h"
#include "gui/common/BusyWait.h"
#include "gui/common/IPanelEvents.h"
#include "gui/common/LayoutCheck.h"
#include "gui/common/StallTrace.h"
#include "gui/movie/PanelCombine.h"
#include "gui/capture/PanelFilmCapture.h"
#include "gui/plan/PanelPlan.h"
#include "plan/CurrentPlan.h"
#include "settings/AppPaths.h"

#include <wx/aboutdlg.h>
#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/filename.h>
#include <wx/icon.h>
#include <wx/iconbndl.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

static_assert(PanelSwitcher::kMovie == IMainWindow::kMovie && PanelSwitcher::kFilmCapture == IMainWindow::kFilmCapture &&
              PanelSwitcher::kPlan == IMainWindow::kPlan);

namespace {
constexpr int kFirmwareWithValue2001 = 0x2003;
constexpr std::chrono::milliseconds kPollInterval{10};

StatusWatch::Digitizer TheDigitizer()
{
    return {[] { return Global::g_camera.GetFirmwareVersion(); }, [] { return Global::g_camera.ReadControlBit0(); }};
}
}

MainDialog::MainDialog(wxWindow* parent)
    : MainDialogBase(parent),
      m_notifier(*this),
      m_switcher(panelArea),
      m_timer(this),
      m_statusWatch(Global::ShutdownRequestFlag, Global::TransportIdleFlag, TheDigitizer())
{
    SetTitle(Global::AppTitle);
    wxIcon icon;
    const wxString iconPath = wxFileName(Global::g_paths.imagesDir, "kadrix.png").GetFullPath();
    if (wxFileName::FileExists(iconPath) && icon.LoadFile(iconPath, wxBITMAP_TYPE_PNG))
        SetIcon(icon);
    Bind(wxEVT_TIMER, &MainDialog::OnTimer, this, m_timer.GetId());
}

MainDialog::~MainDialog()
{
    m_timer.Stop();
}

// Once the window is on the screen: opens the digitizer, learns the model, makes the pages
// and shows the plan page. The waits run while the window paints and says what it waits
// for; every one is bounded, so a digitizer that never answers leaves the window offline
// with one message instead of a frozen start.
void MainDialog::Connect()
{
    if (m_closing.Done())
        return;
    // The window is on the screen: what follows is the connecting and the first page.
    StallTrace::End();
    StallTrace::Begin("connecting and the plan page");
    planLabel->SetLabelText(_("Connecting to the digitizer..."));
    planLabel->Show();
    Layout();
    bool previewing = false;
    bool answered = false;
    BusyWait::Run(this, _("Connecting to the digitizer..."),
                  [this, &previewing, &answered] { ConnectAndAsk(previewing, answered); });
    planLabel->Hide();
    planLabel->SetLabelText(wxString());
    LenscoreDelegate& camera = Global::g_camera;
    if (!previewing) {
        wxMessageBox(Global::AppTitle + _(" can not connect with the digitizer!\nIt is either being used by another "
                                          "application or is not connected.") +
                         "\n\n" + ConnectHint(),
                     Global::AppTitle, wxOK | wxICON_WARNING, this);
    }
    m_offline = !previewing || !answered;
    Global::AppTitle = camera.IsPlusModel() ? "Lumivue KX+" : "Lumivue KX";
    SetTitle(Global::AppTitle);
    if (previewing && m_offline) {
        wxLogStatus("MainDialog: the digitizer does not answer; working offline.");
        // Told over the window once it is up.
        CallAfter([this] {
            wxMessageBox(_("The digitizer does not answer.\nPlans can be created and opened; to capture, reconnect "
                           "the digitizer and start the program again."),
                         Global::AppTitle, wxOK | wxICON_WARNING, this);
        });
    }
    CreatePanels();
    ShowPanel(PanelSwitcher::kPlan);
    m_timer.Start(kTimerMs);
    if (m_whenConnected)
        m_whenConnected();
    StallTrace::End();
    CloseIfWaiting();
}

// On the worker of the wait: touches no window.
void MainDialog::ConnectAndAsk(bool& previewing, bool& answered)
{
    LenscoreDelegate& camera = Global::g_camera;
    previewing = camera.StartPreview(this, nullptr);
    answered = BoundedWait::Until([&camera] { return camera.IsBound(); }, kControllerWait, kPollInterval);
    if (answered && previewing) {
        answered = BoundedWait::Until(
            [&camera] {
                bool ok = false;
                camera.ReadSerialNumber(ok);
                return ok;
            },
            kSerialWait, kPollInterval);
    }
    if (previewing && answered) {
        if (camera.GetFirmwareVersion() >= kFirmwareWithValue2001)
            camera.EnableValue2001();
        camera.DetectPlusModel();
    }
}

void MainDialog::CreatePanels()
{
    auto* movie = new PanelCombine(this, *this);
    m_switcher.Place(PanelSwitcher::kMovie, movie, movie);
    auto* capture = new PanelFilmCapture(this, *this, true);
    m_switcher.Place(PanelSwitcher::kFilmCapture, capture, capture);
    auto* plan = new PanelPlan(this, *this);
    m_switcher.Place(PanelSwitcher::kPlan, plan, plan);
}

void MainDialog::SetButtonImage(wxButton* button, const wxString& file)
{
    const wxString path = wxFileName(Global::g_paths.imagesDir, file).GetFullPath();
    if (!wxFileName::FileExists(path))
        return;
    wxBitmap bitmap(path, wxBITMAP_TYPE_PNG);
    if (bitmap.IsOk())
        button->SetBitmap(bitmap, wxLEFT);
}

void MainDialog::OnInitDialog(wxInitDialogEvent& event)
{
    event.Skip();
    SetButtonImage(helpButton, "help.png");
    SetButtonImage(exitButton, "exit.png");
    planLabel->Hide();
    Layout();
    Centre();
    // After the window has been painted once.
    CallAfter([this] { Connect(); });
}

bool MainDialog::ShowPanel(int slot)
{
    if (!m_switcher.CanShow(slot))
        return false;
    if (slot == PanelSwitcher::kPlan)
        OpenDigitizerForPlanPage();
    if (!m_switcher.Show(slot))
        return false;
    Layout();
    ReportLayoutLater();
    return true;
}

// After the events that size and place the page have run.
void MainDialog::ReportLayoutLater()
{
    if (m_checkLayout)
        CallAfter([this] { LayoutCheck::Report(this, wxString::Format("page %d", m_switcher.Shown())); });
}

void MainDialog::OpenDigitizerForPlanPage()
{
    LenscoreDelegate& camera = Global::g_camera;
    PlanPageDigitizer::State state;
    state.offline = m_offline;
    state.bound = camera.IsBound();
    state.graphOpen = !camera.IsGraphClosed();
    state.sinkIsMainWindow = camera.Sink() == this;
    state.fromFilmCapture = m_switcher.Shown() == PanelSwitcher::kFilmCapture;
    state.firmware = camera.GetFirmwareVersion();
    const PlanPageDigitizer::Steps steps = PlanPageDigitizer::Decide(state);
    if (!steps.open)
        return;
    BusyWait::Run(this, _("Opening the digitizer, please wait..."), [this, &camera, steps] {
        if (steps.close)
            camera.CloseGraphAndWait();
        if (!camera.StartPreview(this, nullptr))
            wxLogStatus("MainDialog: the digitizer could not be opened for the plan page.");
    });
    if (steps.enableValue2001)
        camera.EnableValue2001();
}

void MainDialog::EnterCapturePanel()
{
    planLabel->Show();
    ShowPanel(PanelSwitcher::kFilmCapture);
    Layout();
}

void MainDialog::EnableExit(bool enable)
{
    exitButton->Enable(enable);
}

void MainDialog::SetPlanLabel(const wxString& text)
{
    // The name is shown as it is: an ampersand is no mnemonic here.
    planLabel->SetLabelText(text);
    Layout();
}

void MainDialog::OnDeviceLost()
{
    Global::DeviceLostFlag.Set(true);
    m_switcher.DeviceRemoved();
}

void MainDialog::OnGraphClosed() {}

void MainDialog::OnCaptureStep(int32_t) {}

void MainDialog::OnCaptureDone(bool, int32_t) {}

void MainDialog::OnTimer(wxTimerEvent&)
{
    FrameInfo info;
    if (!Global::g_intake.latest.TakeNew(info))
        return;
    m_statusWatch.Evaluate(info);
    {
        // Ticks that arrive while the question is open still read the status above.
        ReentryGuard::Scope scope(m_question);
        if (scope.Entered() && Global::ShutdownRequestFlag.Get())
            AskShutdown();
    }
    CloseIfWaiting();
}

void MainDialog::CloseIfWaiting()
{
    if (!m_closeWaiting || CloseMustWait())
        return;
    m_closeWaiting = false;
    // After the current handler has returned, so nothing on the stack outlives the window.
    CallAfter([this] { Close(true); });
}

void MainDialog::ReleaseClose()
{
    --m_closeHolds;
    CloseIfWaiting();
}

bool MainDialog::CloseMustWait() const
{
    return m_question.Busy() || m_closeHolds > 0 || BusyWait::Active();
}

void MainDialog::AskShutdown()
{
    const int answer = wxMessageBox(_("Shutdown?"), Global::AppTitle, wxYES_NO | wxICON_INFORMATION, this);
    Global::g_camera.ShutdownScanner(answer == wxYES ? 1 : 0);
    Global::ShutdownRequestFlag.Set(false);
}

void MainDialog::OnHelp(wxCommandEvent&)
{
    LenscoreDelegate& camera = Global::g_camera;
    AboutText::Values values;
    values.plusModel = camera.IsPlusModel();
    values.firmware = camera.GetFirmwareVersion();
    bool serialRead = false;
    values.serial = camera.ReadSerialNumber(serialRead);
    values.dpi = camera.GetStoredDpi();
    values.holeWidth = camera.GetStoredSearchWidth();
    values.captureShown = m_switcher.Shown() == PanelSwitcher::kFilmCapture;
    if (values.captureShown) {
        const FrameInfo shown = Global::g_intake.display.Info();
        values.capturedFrames = static_cast<uint32_t>(shown.FrameNumber());
        values.capturedSeconds = shown.CaptureSeconds();
    }
    wxAboutDialogInfo info;
    info.SetName(Global::AppTitle);
    // GetIcon() asks for the system's icon size and finds none in a bundle of one 64 pixel
    // icon; without an icon the About box shows a broken picture instead of a logo.
    const wxIconBundle& icons = GetIcons();
    if (!icons.IsEmpty() && icons.GetIconByIndex(0).IsOk())
        info.SetIcon(icons.GetIconByIndex(0));
    info.SetVersion(AboutText::Version(values.plusModel));
    info.SetDescription(AboutText::Description(values));
    wxAboutBox(info, this);
}

void MainDialog::OnCloseDialog(wxCloseEvent&)
{
    // A close that arrives while "Shutdown?" is open (its nested loop runs timers) or while
    // a page runs a loop of its own waits for its end: the window must outlive both.
    if (CloseMustWait()) {
        m_closeWaiting = true;
        return;
    }
    StallTrace::Flow trace("close");
    m_timer.Stop();
    m_closing.Run(*this);
}

void MainDialog::EndPageRuns()
{
    m_switcher.ForEach([](IPanelEvents& page) { page.EndRunBeforeClosing(); });
}

void MainDialog::ClearPreviewControl()
{
    Global::g_camera.ClearPreviewControl();
}

void MainDialog::CloseGraphAndWait()
{
    BusyWait::Run(this, _("Stop the digitizer, please wait..."), [] { Global::g_camera.CloseGraphAndWait(); });
}

void MainDialog::TellPagesClosing()
{
    m_switcher.ForEach([](IPanelEvents& page) { page.OnAppClosing(); });
}

void MainDialog::SaveUnsavedPlan()
{
    if (Global::g_plan.PlanSaved() || Global::g_paths.planFile.empty())
        return;
    if (!Global::g_plan.SavePlanFile())
        wxLogStatus("MainDialog: cannot write \"%s\".", Global::g_paths.planFile);
}

void MainDialog::SaveSettings()
{
    if (!Config::SaveUserSettings())
        wxLogStatus("MainDialog: cannot write \"%s\".", Global::g_paths.configIniPath);
}

void MainDialog::DestroyWindow()
{
    Destroy();
}
