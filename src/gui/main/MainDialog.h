// The program's main window. It appears at once and then connects to the digitizer
// (bounded waits: a digitizer that never answers leaves the window in its offline state),
// holds the pages in a PanelSwitcher, receives the library's notifications on the GUI
// thread, reads the newest status block once a second (power button, transport idle),
// shows the About box and closes in a fixed order.
//
// Pages get the window as an IMainWindow when they are made and know nothing else of it.
// A new page implements IPanelEvents and takes its slot in CreatePanels().
#pragma once

#include "app/LenscoreEventSink.h"
#include "app/LenscoreNotifier.h"
#include "gui/common/AppTitle.h"
#include "gui/common/IMainWindow.h"
#include "gui/main/CloseSequence.h"
#include "gui/main/MainDialogBase.h"
#include "gui/main/PanelSwitcher.h"
#include "gui/main/ReentryGuard.h"
#include "gui/main/StatusWatch.h"

#include <wx/timer.h>

#include <chrono>
#include <functional>

class MainDialog : public MainDialogBase,
                   public LenscoreEventSink,
                   public IMainWindow,
                   private CloseSequence::Steps {
public:
    static constexpr std::chrono::milliseconds kControllerWait{3000};
    static constexpr std::chrono::milliseconds kSerialWait{5000};
    static constexpr int kTimerMs = 1000;

    explicit MainDialog(wxWindow* parent);
    ~MainDialog() override;

    // IMainWindow
    bool ShowPanel(int slot) override;
    void EnterCapturePanel() override;
    void SetPlanLabel(const wxString& text) override;
    void EnableExit(bool enable) override;
    void HoldClose() override { ++m_closeHolds; }
    void ReleaseClose() override;
    bool CloseWaiting() const override { return m_closeWaiting; }
    void RequestClose() override { Close(); }
    LenscoreEventSink* DigitizerSink() override { return this; }

    int ShownSlot() const { return m_switcher.Shown(); }
    // The digitizer did not answer while the window connected.
    bool IsOffline() const { return m_offline; }
    // Test aid: once each page is shown, its clipped controls go to standard error.
    void CheckLayoutOfEachPage() { m_checkLayout = true; }
    // Runs once the window has connected and shows its first page.
    void WhenConnected(std::function<void()> call) { m_whenConnected = std::move(call); }

    // The library's notifications, on the GUI thread in posting order.
    const LenscoreNotifyTarget* NotifyTarget() const override { return m_notifier.Target(); }
    void OnDeviceLost() override;
    void OnGraphClosed() override;
    void OnCaptureStep(int32_t step) override;
    void OnCaptureDone(bool success, int32_t source) override;

protected:
    void OnInitDialog(wxInitDialogEvent& event) override;
    void OnCloseDialog(wxCloseEvent& event) override;
    void OnHelp(wxCommandEvent& event) override;
    void OnTimer(wxTimerEvent& event);

private:
    void Connect();
    void ConnectAndAsk(bool& previewing, bool& answered);
    void CreatePanels();
    void OpenDigitizerForPlanPage();
    void AskShutdown();
    void SetButtonImage(wxButton* button, const wxString& file);
    bool CloseMustWait() const;
    void CloseIfWaiting();
    void ReportLayoutLater();

    // CloseSequence::Steps
    void ClearPreviewControl() override;
    void CloseGraphAndWait() override;
    void EndPageRuns() override;
    void TellPagesClosing() override;
    void SaveUnsavedPlan() override;
    void SaveSettings() override;
    void DestroyWindow() override;

    LenscoreNotifier m_notifier;
    PanelSwitcher m_switcher;
    wxTimer m_timer;
    StatusWatch m_statusWatch;
    ReentryGuard m_question;     // the "Shutdown?" question is open
    CloseSequence m_closing;
    bool m_offline = false;
    bool m_checkLayout = false;
    int m_closeHolds = 0;
    bool m_closeWaiting = false;  // a close arrived while the question was open, a hold was held or a wait ran
    std::function<void()> m_whenConnected;
};
