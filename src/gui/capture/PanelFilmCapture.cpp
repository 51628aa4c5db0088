#include "gui/capture/PanelFilmCapture.h"

#include "capture/StatusFlags.h"
#include "app/CaptureDrops.h"
#include "app/IntakeBinding.h"
#include "app/LenscoreDelegate.h"
#include "capture/FrameIntake.h"
#include "capture/ImageAdjustments.h"
#include "capture/QueueCaptureThread.h"
#include "capture/ROISearchDelegate.h"
#include "gui/capture/AbortAnswer.h"
#include "gui/capture/CaptureDiskCheck.h"
#include "gui/capture/FormatDuration.h"
#include "gui/common/AppTitle.h"
#include "gui/common/BusyWait.h"
#include "gui/common/CloseHold.h"
#include "gui/common/IMainWindow.h"
#include "gui/capture/PreviewCanvas.h"
#include "gui/capture/PreviewGeometry.h"
#include "gui/common/StallTrace.h"
#include "image/STImage.h"
#include "plan/CurrentPlan.h"
#include "settings/AppPaths.h"
#include "settings/Settings.h"

#include <wx/bitmap.h>
#include <wx/busyinfo.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/choicebk.h>
#include <wx/dcbuffer.h>
#include <wx/dir.h>
#include <wx/dirdlg.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>
#include <wx/radiobox.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>
#include <wx/utils.h>

#include <thread>

namespace {
constexpr int kBusyBit = 0x10;                // byte 146
constexpr std::chrono::milliseconds kWorkerPoll{10};
constexpr std::chrono::seconds kDrainLimit{20};  // leaving waits this long for the queued stills
constexpr int kReconnectTicks = 10;  // watch timer ticks between two attempts
const wxRect kDefaultCrop0(400, 110, 1182, 868);
const wxRect kDefaultCrop1(400, 1198, 1182, 868);

Settings& S()
{
    return Global::g_settings;
}

// The capture start's two questions and the 5 GiB refusal, over the page.
class DiskPrompt : public CaptureDiskCheck::Prompt {
public:
    explicit DiskPrompt(wxWindow* parent) : parent(parent) {}
    bool AskContinue() override
    {
        wxMessageDialog ask(parent,
                            _("Your disk space is less than 12G Bytes could not digitize 8\"\nReel Kadrix Film(600 feet) "
                              "complete, \ndo you want to continue?"),
                            Global::AppTitle, wxYES_NO | wxICON_INFORMATION | wxCENTRE);
        return ask.ShowModal() == wxID_YES;
    }
    void TellRefused() override
    {
        wxMessageDialog tell(parent, _("Your disk space is less than 5G, capture aborted"), Global::AppTitle,
                             wxOK | wxICON_INFORMATION | wxCENTRE);
        tell.ShowModal();
    }

private:
    wxWindow* parent;
};

bool AskYesNo(wxWindow* parent, const wxString& text)
{
    wxMessageDialog ask(parent, text, Global::AppTitle, wxYES_NO | wxICON_INFORMATION);
    return ask.ShowModal() == wxID_YES;
}

ProgramCaptureServices* Services()
{
    IntakeBinding* binding = IntakeBinding::Active();
    return binding ? &binding->Services() : nullptr;
}
}

PanelFilmCapture::PanelFilmCapture(wxWindow* parent, IMainWindow& main, bool showNext)
    : PanelFilmCaptureBase(parent),
      mainWindow(main),
      owner(*this, workerThreads),
      locator(*this),
      elapsedTimer(this, kElapsedTimerId),
      brightnessTimer(this, kBrightnessTimerId),
      watchTimer(this, kWatchTimerId)
{
    for (auto [button, file] : {std::pair{upButton, "up.png"}, std::pair{downButton, "down.png"}}) {
        const wxString path = wxFileName(Global::g_paths.imagesDir, file).GetFullPath();
        if (wxFileName::FileExists(path)) {
            const wxBitmap bitmap(path, wxBITMAP_TYPE_PNG);
            if (bitmap.IsOk())
                button->SetBitmap(bitmap, wxLEFT);
        }
    }
    nextButton->Show(showNext);
    Bind(wxEVT_TIMER, &PanelFilmCapture::OnElapsedTimer, this, kElapsedTimerId);
    Bind(wxEVT_TIMER, &PanelFilmCapture::OnBrightnessTimer, this, kBrightnessTimerId);
    Bind(wxEVT_TIMER, &PanelFilmCapture::OnWatchTimer, this, kWatchTimerId);
    Bind(wxEVT_THREAD, &PanelFilmCapture::OnCaptureEvent, this, kCaptureEventId);
    owner.SetRepaint([this] { QueueRepaint(); });
    owner.SetShowCrop([this](int which, const wxRect& rect) {
        CallAfter([this, which, rect] { overlay.SetItemRect(which, rect); });
    });
    exposureLevel = S().evCurrent;
    exposureAuto = S().evBw != 0;
    BarThread::StartOnce(*this);

    book->SetSelection(kMainPage);
    // A removed page keeps its controls (the timers still write to them), out of sight.
    const std::pair<int, bool> pages[] = {{kDebugPage, S().debugDebug != 0}, {kAdjustPage, S().debugDisplay != 0}};
    for (const auto& [page, kept] : pages) {
        if (kept)
            continue;
        wxWindow* window = book->GetPage(page);
        book->RemovePage(page);
        window->Hide();
    }
    if (book->GetPageCount() == 1)
        book->GetChoiceCtrl()->Hide();
}

PanelFilmCapture::~PanelFilmCapture()
{
    // Normally done by OnAppClosing; a page destroyed without it must not leave workers behind.
    if (!panelExiting.Get())
        OnAppClosing();
}

// ---- state ----

void PanelFilmCapture::SetCaptureState(CaptureUiState state)
{
    uiState = state;
    const CaptureControls row = CaptureControls::For(state, S().evBw != 0);
    overlay.SetEditing(row.overlayEditing && S().debugDisplay == 0);
    upButton->Enable(row.moveButtons);
    downButton->Enable(row.moveButtons);
    whiteToneRadio->Enable(row.whiteTone);
    // In Ready the capture button waits for a confirmed frame.
    const bool ready = state == CaptureUiState::Ready;
    captureToggle->Enable(ready ? frameConfirmed && !locator.SearchPending() : row.captureToggle);
    captureToggle->SetLabel(wxGetTranslation(row.toggleLabel));
    for (wxWindow* control : std::initializer_list<wxWindow*>{calibrationButton, autoCheck, autoContrastCheck,
                                                              adjustFrameSlider})
        control->Enable(row.settings);
    brightnessSlider->Enable(row.brightnessSlider);
    brightnessBox->Enable(row.brightnessSlider);
    backButton->Enable(row.backNext);
    nextButton->Enable(row.backNext);
    mainWindow.EnableExit(row.mainExit);
    preview->Refresh(false);
}

void PanelFilmCapture::ShowCounter(int counter)
{
    counterValue->SetLabel(wxString::Format("%d", counter));
}

void PanelFilmCapture::RequestSearch()
{
    locator.RequestSearch();
    Global::g_intake.display.ZeroCount();
}

// ---- showing, closing, unplugging ----

void PanelFilmCapture::OnPanelShown()
{
    ApplyBrightness();
    autoCheck->SetValue(S().evBw == 1);
    autoContrastCheck->SetValue(S().autoContrastEnable == 1);
    brightnessTimer.Start(100);
    watchTimer.Start(100);
    adjustFrameSlider->SetRange(-2, 2);
    adjustFrameSlider->SetValue(S().adjustFrame);
    ShowCounter(Global::g_plan.FrameCounter());

    flow.Shown();
    ResetPreview();
    // Set while no graph is open: the streaming thread calls it for every preview picture.
    if (ProgramCaptureServices* services = Services(); services && !shownOnce)
        services->SetRepaint([this] { QueueRepaint(); });
    shownOnce = true;
    if (!OpenPreview()) {
        SetCaptureState(CaptureUiState::Offline);
        Tell(Global::AppTitle + _(" can not connect with the digitizer!"), Global::AppTitle,
             wxOK | wxICON_EXCLAMATION);
    }
}

// The graph in preview mode with the page as its window, the default crop rectangles and
// the exposure sent again; Ready once it runs.
bool PanelFilmCapture::OpenPreview()
{
    if (!OpenGraph())
        return false;
    previewLost = false;
    FitView();
    overlay.SetItemRect(0, kDefaultCrop0);
    overlay.SetItemRect(1, kDefaultCrop1);
    overlay.SetEditing(false);
    owner.stopRequested.Set(false);
    wxCommandEvent click(wxEVT_CHECKBOX, autoCheck->GetId());
    click.SetInt(autoCheck->GetValue() ? 1 : 0);
    OnAuto(click);
    frameConfirmed = false;
    SetCaptureState(CaptureUiState::Ready);
    return true;
}

// The digitizer's part of opening the preview, on a worker while the window paints: the
// graph, the model and serial number the intake keeps, the capture exposures cleared.
bool PanelFilmCapture::OpenGraph()
{
    LenscoreEventSink* sink = mainWindow.DigitizerSink();
    wxWindow* control = preview;
    bool opened = false;
    flow.OpeningStarted();
    BusyWait::Run(wxGetTopLevelParent(this), _("Initialize the digitizer, please wait..."), [sink, control, &opened] {
        LenscoreDelegate& camera = Global::g_camera;
        opened = camera.StartPreview(sink, control);
        if (!opened)
            return;
        if (IntakeBinding* binding = IntakeBinding::Active())
            binding->PreviewStarted();
        camera.SetCaptureExposures(0, 0);
    });
    flow.OpeningEnded();
    return opened;
}

void PanelFilmCapture::CloseGraph()
{
    BusyWait::Run(wxGetTopLevelParent(this), _("Stop the digitizer, please wait..."),
                  [] { Global::g_camera.CloseGraphAndWait(); });
}

// After an unplug, once a second while the page is shown and no run is ending: the
// digitizer that comes back is previewed again without leaving the page.
void PanelFilmCapture::TryReconnect()
{
    if (!flow.MayReconnect(previewLost, session != nullptr, IsShownOnScreen()) || ++reconnectTicks < kReconnectTicks)
        return;
    reconnectTicks = 0;
    Global::g_camera.CloseGraphAndWait();
    if (Global::g_camera.RedetectDevice() && !OpenPreview())
        Global::g_camera.CloseGraphAndWait();
}

void PanelFilmCapture::OnAppClosing()
{
    brightnessTimer.Stop();
    watchTimer.Stop();
    elapsedTimer.Stop();
    const bool running = owner.captureRunning.Get();
    if (running) {
        owner.stopRequested.Set(true);
        flow.StopIssued();
    }
    panelExiting.Set(true);
    std::this_thread::sleep_for(kWorkerPoll);
    while (!workerThreads.Empty())
        std::this_thread::sleep_for(kWorkerPoll);
    if (session) {
        // Every frame the worker saved is counted in the plan file.
        session.reset();
        Global::g_plan.SavePlanFile();
        owner.captureRunning.Set(false);
    }
}

// Closing in the middle of a run: the run ends while the graph is open, so the digitizer
// is left in preview mode, not capturing. Nothing is told: the window is going.
void PanelFilmCapture::EndRunBeforeClosing()
{
    if (!session)
        return;
    StopAndDrain();
    FinishSession(!flow.JamTold() && !owner.diskLow.Get() && !Global::DeviceLostFlag.Get());
    owner.captureRunning.Set(false);
}

void PanelFilmCapture::OnDeviceRemoved()
{
    ResetPreview();
    SetCaptureState(CaptureUiState::Offline);
    previewLost = true;
    reconnectTicks = 0;
    // A run ends with its own message: both are told one after the other once it has ended.
    if (session) {
        disconnectOwed = true;
        return;
    }
    // Told after the notification has been handled, not inside it.
    CallAfter([this] { TellDisconnected(); });
}

void PanelFilmCapture::TellDisconnected()
{
    disconnectOwed = false;
    Tell(_("The digitizer is disconnected!"), _("Message"), wxOK | wxCENTRE);
}

void PanelFilmCapture::Tell(const wxString& text, const wxString& caption, long style)
{
    wxMessageDialog box(this, text, caption, style);
    box.ShowModal();
}

void PanelFilmCapture::ResetPreview()
{
    Global::g_intake.display.Reset();
    preview->Refresh(false);
}

void PanelFilmCapture::QueueRepaint()
{
    if (repaintQueued.exchange(true))
        return;
    CallAfter([this] {
        repaintQueued = false;
        if (IsShownOnScreen())
            preview->Refresh(false);
    });
}

// ---- brightness, white tone, film movement ----

int PanelFilmCapture::PreviewExposure() const
{
    return S().evBw != 0 ? 0 : S().evCurrent;
}

void PanelFilmCapture::ApplyBrightness()
{
    brightnessSlider->SetRange(-127, 44);
    const int shown = PreviewExposure();
    brightnessSlider->SetValue(shown);
    brightnessValue->SetLabel(wxString::Format("%d", shown));
    const bool manual = S().evBw == 0 && uiState == CaptureUiState::Ready;
    brightnessSlider->Enable(manual);
    brightnessBox->Enable(manual);
}

void PanelFilmCapture::CountExposureChange()
{
    exposureLevel = S().evCurrent;
    exposureAuto = S().evBw != 0;
    ++exposureChangeCount;
}

void PanelFilmCapture::SendExposure()
{
    Global::g_camera.SetEv(exposureLevel.load(), exposureAuto.load() ? 1 : 0);
}

void PanelFilmCapture::RefreshExposure()
{
    wxCommandEvent click(wxEVT_CHECKBOX, autoCheck->GetId());
    click.SetInt(autoCheck->GetValue() ? 1 : 0);
    OnAuto(click);
}

void PanelFilmCapture::OnAuto(wxCommandEvent&)
{
    S().evBw = autoCheck->GetValue() ? 1 : 0;
    ApplyBrightness();
    CountExposureChange();
}

void PanelFilmCapture::OnBrightnessScroll(wxScrollEvent&)
{
    brightnessValue->SetLabel(wxString::Format("%d", brightnessSlider->GetValue()));
}

void PanelFilmCapture::OnBrightnessChanged(wxScrollEvent&)
{
    if (S().evBw != 0)
        return;
    S().evCurrent = brightnessSlider->GetValue();
    ApplyBrightness();
    CountExposureChange();
}

void PanelFilmCapture::OnBrightnessTimer(wxTimerEvent&)
{
    // The slider shows 0 while "Auto" is on; that is no manual value.
    if (S().evBw != 0 || brightnessSlider->GetValue() == S().evCurrent)
        return;
    S().evCurrent = brightnessSlider->GetValue();
    ApplyBrightness();
    CountExposureChange();
}

void PanelFilmCapture::OnAutoContrast(wxCommandEvent&)
{
    S().autoContrastEnable = autoContrastCheck->GetValue() ? 1 : 0;
}

void PanelFilmCapture::OnAdjustFrame(wxScrollEvent&)
{
    S().adjustFrame = adjustFrameSlider->GetValue();
    preview->Refresh(false);
}

void PanelFilmCapture::OnWhiteTone(wxCommandEvent&)
{
    if (whiteToneRadio->GetSelection() == 1)
        Global::g_adjustments.SetGains(1.07811737f, 1.0f, 0.76090908f);
    else
        Global::g_adjustments.SetGains(1.0f, 1.0f, 1.0f);
}

void PanelFilmCapture::OnCalibration(wxCommandEvent&)
{
    calibration.OnCalibration();
}

void PanelFilmCapture::MoveFilmBy(int direction)
{
    Global::g_camera.QueueMoveFilm(direction * (S().debugOnestep == 1 ? 1 : 2));
    frameConfirmed = false;
    captureToggle->Disable();
    RequestSearch();
}

void PanelFilmCapture::OnUp(wxCommandEvent&)
{
    MoveFilmBy(-1);
}

void PanelFilmCapture::OnDown(wxCommandEvent&)
{
    MoveFilmBy(1);
}

void PanelFilmCapture::OnCharHook(wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    wxWindow* focus = FindFocus();
    // Sliders, radio buttons and the page chooser use the arrows themselves.
    // dynamic_cast: the toolkit's cast macro converts first and checks after.
    const bool arrowsTaken = dynamic_cast<wxSlider*>(focus) || dynamic_cast<wxRadioBox*>(focus) ||
                             dynamic_cast<wxChoice*>(focus) ||
                             (focus && dynamic_cast<wxRadioBox*>(focus->GetParent()));
    if ((key != WXK_UP && key != WXK_DOWN) || arrowsTaken || !upButton->IsEnabled() || !IsShownOnScreen()) {
        event.Skip();
        return;
    }
    MoveFilmBy(key == WXK_UP ? -1 : 1);
}

// ---- the preview ----

void PanelFilmCapture::FitView()
{
    const wxSize frame = Global::g_camera.GetCurrentFrameSize();
    wxSize picture(frame.y, frame.x);  // shown turned a quarter
    const DisplayRecord::Snapshot shot = Global::g_intake.display.Take();
    if (shot.raw && shot.raw->IsOk())
        picture = shot.raw->GetSize();
    overlay.SetView(wxRect(picture), PreviewGeometry::Fit(picture, preview->GetClientSize()));
}

void PanelFilmCapture::OnPreviewSize(wxSizeEvent& event)
{
    // The frame size is the graph's, which the opening wait is still building.
    if (!flow.Opening())
        FitView();
    preview->Refresh(false);
    event.Skip();
}

void PanelFilmCapture::WatchBusy(const FrameInfo& info)
{
    const bool busy = (info.Byte(146) & kBusyBit) != 0;
    if (busy == busyBit)
        return;
    busyBit = busy;
    if (busy) {
        stateBeforeBusy = uiState;
        SetCaptureState(CaptureUiState::DeviceBusy);
    } else {
        SetCaptureState(stateBeforeBusy);
    }
}

void PanelFilmCapture::Locate(const FrameInfo& info, int pictures, const wxImage& raw)
{
    // The worker owns the search while a capture runs; the search moves the film, which
    // waits until the graph is open.
    if (uiState != CaptureUiState::Ready || owner.captureRunning.Get() || !flow.WatchPreview())
        return;
    const FrameLocator::Options options{S().debugLowerBound, S().debugOnestep == 1, S().debugDebugSearch == 1};
    const FrameLocator::Result result = locator.Step(info, pictures, raw, options);
    if (result.found) {
        overlay.SetItemRect(0, result.rectA);
        overlay.SetItemRect(1, result.rectB);
    }
    if (result.outcome == FrameLocator::Outcome::Unchanged)
        return;
    frameConfirmed = result.outcome == FrameLocator::Outcome::Confirmed;
    overlay.SetHighlight(2, !frameConfirmed);
    overlay.SetEditing(frameConfirmed && S().debugDisplay == 0);
    captureToggle->Enable(frameConfirmed);
}

void PanelFilmCapture::OnPreviewPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(preview);
    DisplayRecord::Snapshot shot = Global::g_intake.display.Take();
    if (!shot.raw || !shot.raw->IsOk()) {
        dc.SetBackground(*wxGREY_BRUSH);
        dc.Clear();
        return;
    }
    if (flow.WatchPreview())
        WatchBusy(shot.info);
    const bool film = FrameLocator::FilmInGate(shot.info);
    overlay.SetItemVisible(0, film);
    overlay.SetItemVisible(1, film);
    const wxImage& raw = *shot.raw;
    overlay.SetView(wxRect(raw.GetSize()), PreviewGeometry::Fit(raw.GetSize(), preview->GetClientSize()));
    Locate(shot.info, shot.count, raw);
    if (S().debugOnestep == 1) {
        overlay.SetItemVisible(1, false);
        overlay.SetNoOverlap(false);
    } else {
        overlay.SetNoOverlap(true);
    }
    const wxImage& source = shot.processed && shot.processed->IsOk() ? *shot.processed : raw;
    DrawPreview(dc, source, S().debugDebug == 1 || S().debugBaseline == 1);
}

void PanelFilmCapture::DrawPreview(wxDC& dc, const wxImage& source, bool debugAids)
{
    PreviewCanvas::Options options;
    options.view = S().debugDisplay;
    options.adjustOffset = PreviewGeometry::AdjustOffset(Global::g_camera.GetStoredDpi(), S().adjustFrame);
    options.searchPending = locator.SearchPending();
    options.debugAids = debugAids;
    if (debugAids) {
        const SearchRect band = Global::g_roiSearch.GetSearchBand();
        options.searchBand = wxRect(band.left, band.top, band.right - band.left, band.bottom - band.top);
    }
    PreviewCanvas::Draw(dc, source, overlay, options);
}

void PanelFilmCapture::OnPreviewLeftDown(wxMouseEvent& event)
{
    preview->SetFocus();
    if (owner.captureRunning.Get())
        return;
    if (overlay.LeftDown(event.GetPosition()).repaint) {
        preview->CaptureMouse();
        preview->Refresh(false);
    }
}

void PanelFilmCapture::OnPreviewLeftUp(wxMouseEvent&)
{
    if (preview->HasCapture())
        preview->ReleaseMouse();
    if (owner.captureRunning.Get())
        return;
    if (overlay.LeftUp().repaint)
        preview->Refresh(false);
}

void PanelFilmCapture::OnPreviewMotion(wxMouseEvent& event)
{
    const CropOverlay::Reaction reaction = overlay.Motion(event.GetPosition());
    if (reaction.setCursor)
        preview->SetCursor(wxCursor(reaction.cursor));
    if (reaction.repaint)
        preview->Refresh(false);
}

void PanelFilmCapture::OnPreviewLeave(wxMouseEvent&)
{
    // A drag holds the mouse; it ends with the button, even outside the control.
    if (preview->HasCapture())
        return;
    if (overlay.Leave().repaint)
        preview->Refresh(false);
}

// ---- FrameLocator::Digitizer ----

int PanelFilmCapture::Search(const wxImage& raw, wxRect& rectA, wxRect& rectB)
{
    return Global::g_roiSearch.SearchROIs(raw, rectA, rectB, true);
}

void PanelFilmCapture::SetConfirmExposure(int level)
{
    Global::g_camera.SetCmd117(level, 16);
}

void PanelFilmCapture::RestorePreviewExposure()
{
    Global::g_camera.SetEv(PreviewExposure(), 0);
}

void PanelFilmCapture::MoveFilm(int frames)
{
    Global::g_camera.QueueMoveFilm(frames);
}

void PanelFilmCapture::ZeroPreviewCount()
{
    Global::g_intake.display.ZeroCount();
}

void PanelFilmCapture::SaveSearchPicture(const wxImage& raw, int cycle, bool ok)
{
    const wxString name =
        wxString::Format("search%d_dpi%d_%s.tif", cycle, Global::g_roiSearch.GetSearchDpi(), ok ? "ok" : "ng");
    raw.SaveFile(wxFileName(Global::g_plan.PlanFolder(), name).GetFullPath(), wxBITMAP_TYPE_TIFF);
}

// ---- the capture run ----

void PanelFilmCapture::OnCaptureToggle(wxCommandEvent&)
{
    if (captureToggle->GetValue()) {
        if (!StartCapture())
            ReleaseToggle();
        return;
    }
    if (!owner.captureRunning.Get())
        return;
    const bool yes = AskYesNo(this, _("Do you want to abort this capture?"));
    switch (AbortAnswer::After(yes, session && owner.captureRunning.Get())) {
    case AbortAnswer::Step::StopRun:
        captureToggle->SetLabel(_("Stopping..."));
        owner.stopRequested.Set(true);
        return;
    case AbortAnswer::Step::KeepRunning:
        captureToggle->SetValue(true);
        return;
    case AbortAnswer::Step::RunEnded:
        ReleaseToggle();
        return;
    }
}

void PanelFilmCapture::ReleaseToggle()
{
    captureToggle->SetValue(false);
}

// The plan is locked before the question: frames of a plan that another program (the
// command line) holds are never deleted.
CaptureSession::StartResult PanelFilmCapture::ClaimPlan()
{
    const CaptureSession::StartResult claimed = session->Claim([this] {
        return AskYesNo(this, _("There are some captured image data,\nPress Yes to continue the last capture.\nPress "
                                "No to overwrite data."));
    });
    ShowCounter(Global::g_plan.FrameCounter());
    return claimed;
}

bool PanelFilmCapture::StartCapture()
{
    DiskPrompt prompt(this);
    if (!CaptureDiskCheck::Passes(CaptureSession::FreeGiB(Global::g_plan.PlanFolder()), prompt) ||
        !calibration.EnsureCalibrated())
        return false;
    ProgramCaptureServices* services = Services();
    if (!services)
        return false;
    locator.CancelSearch();
    session = std::make_unique<CaptureSession>(owner, *services);
    const CaptureSession::StartResult claimed = ClaimPlan();
    if (claimed != CaptureSession::StartResult::Started)
        return AbandonStart(claimed);
    flow.RunStarted();
    SetCaptureState(CaptureUiState::Capturing);
    elapsedSeconds = 0;
    elapsedValue->SetLabel("00:00:00");
    const CaptureSession::StartResult started = StartSession();
    if (started != CaptureSession::StartResult::Started)
        return AbandonStart(started);
    droppedAtStart = CaptureDrops::Now();
    owner.captureRunning.Set(true);
    elapsedTimer.Start(1000);
    return true;
}

// Runs under the busy message, which is gone before any message about the start shows.
CaptureSession::StartResult PanelFilmCapture::StartSession()
{
    wxBusyInfo busy(_("Initialize capturing, please wait..."), this);

    CaptureGeometry geometry = PreviewGeometry::CaptureCrops(overlay.GetItemRect(0), overlay.GetItemRect(1),
                                                             locator.SearchRectA(), locator.SearchRectB(),
                                                             overlay.ImageRect().GetSize());
    geometry.adjustFrame = PreviewGeometry::AdjustOffset(Global::g_camera.GetStoredDpi(), S().adjustFrame);
    owner.SetGeometry(geometry);
    owner.stopRequested.Set(false);
    // A jam flagged while the last run drained belongs to that run.
    owner.filmStuck.Set(false);
    counterAtStart = Global::g_plan.FrameCounter();
    workerThreads.Add(owner.RunToken());
    const CaptureSession::StartResult started =
        session->Start(PreviewExposure(), locator.ConfirmExposure(), true);
    preview->Refresh(false);
    if (started != CaptureSession::StartResult::Started)
        workerThreads.Remove(owner.RunToken());
    return started;
}

// The start did not happen: the session goes, the page is Ready again and the message comes
// last. Always false, the result of StartCapture.
bool PanelFilmCapture::AbandonStart(CaptureSession::StartResult result)
{
    const wxString problem = session->LockProblem();
    session.reset();
    ReturnToReady();
    TellStartFailure(result, problem);
    return false;
}

void PanelFilmCapture::TellStartFailure(CaptureSession::StartResult started, const wxString& problem)
{
    if (started == CaptureSession::StartResult::PlanInUse)
        Tell(problem, Global::AppTitle, wxOK | wxICON_EXCLAMATION | wxCENTRE);
    else if (started == CaptureSession::StartResult::NumbersUsedUp)
        TellNumbersUsedUp();
    else if (started == CaptureSession::StartResult::NoCaptureFolder)
        Tell(_("The capture folder could not be created."), Global::AppTitle, wxOK | wxICON_EXCLAMATION);
    else if (started == CaptureSession::StartResult::WorkerFailed)
        Tell(_("The capture could not be started."), Global::AppTitle, wxOK | wxICON_EXCLAMATION);
}

// Ready again after a run or a start that failed: the frame confirmed before the run no
// longer holds (the preview was emptied), so Capture waits for a new search.
void PanelFilmCapture::ReturnToReady()
{
    frameConfirmed = false;
    RequestSearch();
    SetCaptureState(CaptureUiState::Ready);
}

void PanelFilmCapture::OnCaptureEvent(wxThreadEvent& event)
{
    const int code = event.GetInt();
    if (owner.filmStuck.Get()) {
        owner.filmStuck.Set(false);
        if (flow.TellJam(session && owner.captureRunning.Get()))
            StopJammedRun();
    }
    // The message above runs a loop of its own: the run may have ended inside it, and then
    // this event is older than what the page shows.
    if (code < 0)
        EndCapture(code);
    else if (!session)
        return;
    else if (code > 0)
        ShowCounter(code);
    else
        captureToggle->SetLabel(_("Capturing..."));
}

// The scanner stops at once; the worker saves what is queued and ends the run. The message
// runs a loop of its own, in which the run's last event may end the run.
void PanelFilmCapture::StopJammedRun()
{
    CloseGraph();
    owner.stopRequested.Set(true);
    Tell(_("The film is stuck!"), _("Message"), wxOK | wxCENTRE);
}

void PanelFilmCapture::EndCapture(int code)
{
    if (!session)
        return;
    // A jam and low disk space close the graph during the run; it is opened again below.
    graphClosedByRun = flow.JamTold() || code == kCaptureDiskLow;
    FinishSession(!graphClosedByRun && code != kCaptureDeviceLost);
    elapsedValue->SetLabel(FormatDuration(elapsedSeconds * 1000LL));
    ShowCounter(Global::g_plan.FrameCounter());
    elapsedTimer.Stop();
    ReleaseToggle();
    owner.captureRunning.Set(false);
    owner.stopRequested.Set(false);
    ReturnToReady();
    // The preview comes back (in preview mode) while the page is shown; otherwise when it
    // is next shown.
    if (flow.ReopenAfterRun(graphClosedByRun, IsShownOnScreen()))
        OpenPreview();
    TellEnd(code);
}

void PanelFilmCapture::TellEnd(int code)
{
    if (disconnectOwed && code != kCaptureDeviceLost)
        TellDisconnected();
    switch (code) {
    case kCaptureDiskLow:
        Tell(_("Insufficient disk space!"), _("Message"), wxOK | wxCENTRE);
        return;
    case kCaptureDeviceLost:
        if (disconnectOwed)
            TellDisconnected();
        Tell(_("USB is unplugged!"), _("Message"), wxOK | wxCENTRE);
        return;
    case kCaptureWriteFailed:
        Tell(_("A frame file could not be written; the capture was stopped.\nCheck the plan folder and the disk."),
             _("Message"), wxOK | wxICON_EXCLAMATION | wxCENTRE);
        return;
    case kCaptureNumbersUsedUp:
        TellNumbersUsedUp();
        return;
    case kCaptureEnded:
        // A reel that ran to its end without one saved frame is a failure, never "end of film".
        if (!flow.JamTold() && Global::g_plan.FrameCounter() == counterAtStart) {
            const bool noFilm = Global::g_intake.latest.Peek().SensorStatus() == 1;
            const wxString reason =
                noFilm ? _("There is no film in the gate.")
                       : wxString::FromUTF8(CaptureDrops::Now().Since(droppedAtStart).NothingSavedReason());
            Tell(_("The capture failed.") + "\n" + reason, Global::AppTitle, wxOK | wxICON_EXCLAMATION | wxCENTRE);
        }
        return;
    default:
        return;
    }
}

void PanelFilmCapture::TellNumbersUsedUp()
{
    Tell(_("This plan has used up its frame numbers; no further frame can be captured into it.\nStart a new plan for "
           "the rest of the film."),
         Global::AppTitle, wxOK | wxICON_EXCLAMATION | wxCENTRE);
}

void PanelFilmCapture::OnElapsedTimer(wxTimerEvent&)
{
    ++elapsedSeconds;
    elapsedValue->SetLabel(FormatDuration(elapsedSeconds * 1000LL));
    failCountValue->SetLabel(wxString::Format("%d", Global::g_failedSearches.Get()));
    positionFailValue->SetLabel(wxString::Format("%d", Global::g_offPositionSearches.Get()));
}

void PanelFilmCapture::OnWatchTimer(wxTimerEvent&)
{
    // A digitizer without a stored calibration is calibrated while the page is shown.
    if (IsShownOnScreen())
        calibration.EnsureCalibrated();
    if (!owner.captureRunning.Get()) {
        owner.diskLow.Set(false);
        TryReconnect();
        return;
    }
    if (owner.diskLow.Get())
        return;
    const double free = CaptureSession::FreeGiB(Global::g_plan.PlanFolder());
    if (free >= 0 && free < CaptureSession::kRefuseBelowGiB)
        owner.diskLow.Set(true);
}

// ---- leaving ----

void PanelFilmCapture::LeavePage(int slot)
{
    // A close that arrives while a message of the run's end is open waits for the next page.
    CloseHold hold(&mainWindow);
    flow.Leaving();
    // The run ends here, while the page still holds the graph, so the digitizer is back in
    // preview mode before anything else opens it.
    if (session) {
        StopAndDrain();
        EndCapture(kCaptureStopped);
    }
    CloseGraph();
    if (!mainWindow.ShowPanel(slot))
        flow.Shown();
}

// The run's end: the worker is waited for, the plan file written and the digitizer sent
// back to preview mode, on a worker while the window paints. The run's events that arrive
// meanwhile wait; they find the session gone.
void PanelFilmCapture::FinishSession(bool toPreview)
{
    CaptureSession* run = session.get();
    const int exposure = PreviewExposure();
    BusyWait::Run(wxGetTopLevelParent(this), _("Stop capturing, please wait..."),
                  [run, toPreview, exposure] { run->Finish(toPreview, exposure); });
    session.reset();
}

// The worker first saves what is queued, as after an abort; a queue that never runs dry
// is cut off.
void PanelFilmCapture::StopAndDrain()
{
    owner.stopRequested.Set(true);
    flow.StopIssued();
    BusyWait::Until(wxGetTopLevelParent(this), _("Stop capturing, please wait..."),
                    [this] { return !session->WorkerAlive(); }, kDrainLimit, kWorkerPoll);
}

void PanelFilmCapture::OnBack(wxCommandEvent&)
{
    StallTrace::Flow trace("film capture Back");
    // The main window opens the digitizer again for the plan page, as the sink of its
    // notifications.
    LeavePage(IMainWindow::kPlan);
}

void PanelFilmCapture::OnNext(wxCommandEvent&)
{
    StallTrace::Flow trace("film capture Next");
    LeavePage(IMainWindow::kMovie);
}

// ---- the Debug page ----

void PanelFilmCapture::OnSaveImage(wxCommandEvent&)
{
    const DisplayRecord::Snapshot shot = Global::g_intake.display.Take();
    ProgramCaptureServices* services = Services();
    if (!shot.raw || !shot.raw->IsOk() || !services) {
        Tell(_("There is no preview picture to save."), _("Message"), wxOK | wxCENTRE);
        return;
    }
    const wxString name = wxString::Format("%s%08d.jpg", "Source", 0);
    const wxString path = wxFileName(Global::g_plan.PlanFolder(), name).GetFullPath();
    if (!services->SavePicture(*shot.raw, path)) {
        wxLogStatus("PanelFilmCapture: cannot write \"%s\".", path);
        Tell(wxString::Format(_("The picture could not be saved as \"%s\"."), path), _("Message"),
             wxOK | wxICON_EXCLAMATION | wxCENTRE);
        return;
    }
    Tell(wxString::Format(_("The preview picture was saved as \"%s\"."), path), _("Message"), wxOK | wxCENTRE);
}

void PanelFilmCapture::OnTestLog(wxCommandEvent&)
{
    // The search keeps one tracking state, which the capture worker uses meanwhile.
    if (owner.captureRunning.Get()) {
        Tell(_("The search test cannot run during a capture."), _("Message"), wxOK | wxCENTRE);
        return;
    }
    // Opens where "Save Image" writes.
    wxDirDialog choose(this, _("Choose test directory"), Global::g_plan.PlanFolder());
    if (choose.ShowModal() != wxID_OK)
        return;
    const wxString folder = choose.GetPath();
    wxDir dir(folder);
    if (!dir.IsOpened()) {
        Tell(wxString::Format(_("The folder \"%s\" cannot be read."), folder), _("Message"),
             wxOK | wxICON_EXCLAMATION | wxCENTRE);
        return;
    }
    int tested = 0;
    int found = 0;
    bool stopped = false;
    {
        wxProgressDialog progress(Global::AppTitle, _("Testing..."), 100, this,
                                  wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_AUTO_HIDE);
        int step = 0;
        wxString name;
        for (bool more = dir.GetFirst(&name, "*.*", wxDIR_FILES); more && !stopped; more = dir.GetNext(&name)) {
            wxImage picture;
            if (LoadImageJpeg(picture, wxFileName(folder, name).GetFullPath())) {
                wxRect a, b;
                ++tested;
                if (Global::g_roiSearch.SearchROIs(picture, a, b, false) > 0)
                    ++found;
            }
            step = step + 1 >= 100 ? 0 : step + 1;
            stopped = !progress.Update(step);
            wxMilliSleep(10);
        }
    }
    const wxString result = wxString::Format(_("Pictures tested: %d. Frame found in: %d."), tested, found);
    Tell(stopped ? _("The test was stopped.") + "\n" + result : result, _("Message"), wxOK | wxCENTRE);
}
