// The film capture page (slot 2): the live preview with frame locating and the crop
// rectangles, film movement, brightness, white tone and auto contrast, and the capture
// run: start with its disk and captured-data questions, the counter and elapsed time,
// abort, and the worker's end codes. Back goes to the plan page, Next to the movie page.
//
// Threads: the GUI thread runs every handler, timer and the worker's events; the exposure
// worker (BarThread) reads the search and exposure fields marked below; the capture worker
// reaches the page only through FilmCaptureOwner. Opening and closing the graph and a run's
// end run on the worker of a wait that keeps the window painting (BusyWait) and touch no
// control; what arrives in between is decided by CapturePageFlow.
#pragma once

#include "app/CaptureDrops.h"
#include "app/CaptureSession.h"
#include "gui/capture/BarThread.h"
#include "gui/calibration/CalibrationFlow.h"
#include "gui/capture/CapturePageFlow.h"
#include "gui/capture/CaptureUiState.h"
#include "gui/capture/CropOverlay.h"
#include "gui/capture/FilmCaptureOwner.h"
#include "gui/capture/FrameLocator.h"
#include "gui/common/IPanelEvents.h"
#include "gui/capture/PanelFilmCaptureBase.h"
#include "gui/capture/WorkerList.h"

#include <wx/timer.h>

#include <atomic>
#include <memory>

class IMainWindow;
class wxDC;

class PanelFilmCapture : public PanelFilmCaptureBase,
                         public IPanelEvents,
                         private FrameLocator::Digitizer,
                         private BarThread::Host,
                         private CalibrationFlow::Page {
public:
    static constexpr int kElapsedTimerId = 112;
    static constexpr int kBrightnessTimerId = 113;
    static constexpr int kWatchTimerId = 114;

    PanelFilmCapture(wxWindow* parent, IMainWindow& main, bool showNext);
    ~PanelFilmCapture() override;

    // IPanelEvents
    void OnPanelShown() override;
    void OnAppClosing() override;
    void EndRunBeforeClosing() override;
    void OnDeviceRemoved() override;

    void SetCaptureState(CaptureUiState state);
    CaptureUiState State() const { return uiState; }
    void ShowCounter(int counter);
    // Locate the frame again (an exposure change, the calibration). Any thread.
    void RequestSearch() override;

protected:
    void OnPreviewLeave(wxMouseEvent& event) override;
    void OnPreviewLeftDown(wxMouseEvent& event) override;
    void OnPreviewLeftUp(wxMouseEvent& event) override;
    void OnPreviewMotion(wxMouseEvent& event) override;
    void OnPreviewPaint(wxPaintEvent& event) override;
    void OnPreviewSize(wxSizeEvent& event) override;
    void OnCalibration(wxCommandEvent& event) override;
    void OnUp(wxCommandEvent& event) override;
    void OnDown(wxCommandEvent& event) override;
    void OnAuto(wxCommandEvent& event) override;
    void OnBrightnessScroll(wxScrollEvent& event) override;
    void OnBrightnessChanged(wxScrollEvent& event) override;
    void OnAutoContrast(wxCommandEvent& event) override;
    void OnCaptureToggle(wxCommandEvent& event) override;
    void OnBack(wxCommandEvent& event) override;
    void OnNext(wxCommandEvent& event) override;
    void OnAdjustFrame(wxScrollEvent& event) override;
    void OnSaveImage(wxCommandEvent& event) override;
    void OnTestLog(wxCommandEvent& event) override;
    void OnWhiteTone(wxCommandEvent& event) override;
    void OnCharHook(wxKeyEvent& event) override;
    virtual void OnElapsedTimer(wxTimerEvent& event);
    virtual void OnBrightnessTimer(wxTimerEvent& event);
    virtual void OnWatchTimer(wxTimerEvent& event);
    void OnCaptureEvent(wxThreadEvent& event);

private:
    // FrameLocator::Digitizer
    int Search(const wxImage& raw, wxRect& rectA, wxRect& rectB) override;
    void SetConfirmExposure(int level) override;
    void RestorePreviewExposure() override;
    void MoveFilm(int frames) override;
    void ZeroPreviewCount() override;
    void SaveSearchPicture(const wxImage& raw, int cycle, bool ok) override;
    // BarThread::Host
    bool Exiting() override { return panelExiting.Get(); }
    bool SearchPending() override { return locator.SearchPending(); }
    int TakeExposureChanges() override { return exposureChangeCount.exchange(0); }
    void SendExposure() override;
    void WorkerStarted(const void* worker) override { workerThreads.Add(worker); }
    void WorkerEnded(const void* worker) override { workerThreads.Remove(worker); }
    // CalibrationFlow::Page
    wxWindow* Window() override { return this; }
    void StopWatchTimer() override { watchTimer.Stop(); }
    void StartWatchTimer() override { watchTimer.Start(100); }
    void CancelSearch() override { locator.CancelSearch(); }
    void RefreshExposure() override;

    void ApplyBrightness();
    void CountExposureChange();
    void MoveFilmBy(int direction);
    void WatchBusy(const FrameInfo& info);
    void Locate(const FrameInfo& info, int pictures, const wxImage& raw);
    void DrawPreview(wxDC& dc, const wxImage& source, bool debugAids);
    void FitView();
    void ResetPreview();
    void QueueRepaint();
    int PreviewExposure() const;
    bool StartCapture();
    CaptureSession::StartResult ClaimPlan();
    CaptureSession::StartResult StartSession();
    bool AbandonStart(CaptureSession::StartResult result);
    void TellStartFailure(CaptureSession::StartResult started, const wxString& problem);
    void ReturnToReady();
    void ReleaseToggle();
    void EndCapture(int code);
    void TellEnd(int code);
    void TellNumbersUsedUp();
    void LeavePage(int slot);
    void StopAndDrain();
    void FinishSession(bool toPreview);
    void Tell(const wxString& text, const wxString& caption, long style);
    bool OpenPreview();
    bool OpenGraph();
    void CloseGraph();
    void StopJammedRun();
    void TryReconnect();
    void TellDisconnected();

    CaptureUiState uiState = CaptureUiState::Offline;
    CaptureUiState stateBeforeBusy = CaptureUiState::Ready;
    bool busyBit = false;
    bool frameConfirmed = false;
    bool shownOnce = false;
    CapturePageFlow flow;  // GUI thread: the run's jam and stop, leaving, opening the graph
    bool graphClosedByRun = false;  // GUI thread: a jam or low disk space closed the graph
    bool previewLost = false;     // GUI thread: the digitizer left; the page tries to reopen it
    bool disconnectOwed = false;  // GUI thread: "disconnected" is told when the run has ended
    int reconnectTicks = 0;
    int elapsedSeconds = 0;
    int counterAtStart = 0;
    CaptureDrops droppedAtStart;
    std::atomic<int> exposureChangeCount{0};  // GUI thread adds, BarThread takes
    std::atomic<int> exposureLevel{0};        // what BarThread sends: "/EV/Current"
    std::atomic<bool> exposureAuto{false};    // and "/EV/BW"
    std::atomic<bool> repaintQueued{false};   // set by the streaming thread and the worker

    IMainWindow& mainWindow;
    LockedFlag panelExiting;
    WorkerList workerThreads;
    FilmCaptureOwner owner;
    std::unique_ptr<CaptureSession> session;
    CropOverlay overlay;
    FrameLocator locator;
    wxTimer elapsedTimer;
    wxTimer brightnessTimer;
    wxTimer watchTimer;
    CalibrationFlow calibration{*this, mainWindow};
};
