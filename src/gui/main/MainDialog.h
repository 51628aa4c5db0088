// The program's main window. It connects to the digitizer when it is built (bounded
// waits: a digitizer that never answers leaves the window in its offline state), holds
// the pages in a PanelSwitcher, receives the library's notifications on the GUI thread,
// reads the newest status block once a second (power button, transport idle), shows the
// About box and closes in a fixed order.
//
// For pages: reach the window only through Global::TheMainDialog (test it for null) and
// switch pages with ShowPanel(slot): PanelSwitcher::kPlan, kFilmCapture, kMovie. A new
// page implements IPanelEvents and takes its slot in CreatePanels().
#pragma once

#include "app/LenscoreEventSink.h"
#include "app/LenscoreNotifier.h"
#include "gui/main/CloseSequence.h"
#include "gui/main/MainDialogBase.h"
#include "gui/main/PanelSwitcher.h"
#include "gui/main/ReentryGuard.h"
#include "gui/main/StatusWatch.h"

#include <wx/timer.h>

#include <chrono>

class MainDialog : public MainDialogBase, public LenscoreEventSink, private CloseSequence::Steps {
public:
    static constexpr std::chrono::milliseconds kControllerWait{3000};
    static constexpr std::chrono::milliseconds kSerialWait{5000};
    static constexpr int kTimerMs = 1000;

    explicit MainDialog(wxWindow* parent);
    ~MainDialog() override;

    // Shows the page of a slot (0-6); false, and nothing changes, for an empty slot.
    bool ShowPanel(int slot);
    // Shows the plan label and the film capture page (a plan was started or continued).
    void EnterCapturePanel();
    // The plan name above the pages; empty while the plan page is shown.
    void SetPlanLabel(const wxString& text);
    int ShownSlot() const { return m_switcher.Shown(); }
    // The film capture page takes Exit out of use while a capture runs.
    void EnableExit(bool enable);
    // A close arrived while a page held the window open (a page's loop should end).
    bool CloseWaiting() const { return m_closeWaiting; }
    // The digitizer did not answer while the window was built.
    bool IsOffline() const { return m_offline; }
    // Test aid: once each page is shown, its clipped controls go to standard error.
    void CheckLayoutOfEachPage() { m_checkLayout = true; }

    // Held by a page while it runs a loop of its own (a check that lets events through):
    // a close that arrives meanwhile waits until the last hold is released.
    class CloseHold {
    public:
        explicit CloseHold(MainDialog* dialog);
        ~CloseHold();
        CloseHold(const CloseHold&) = delete;
        CloseHold& operator=(const CloseHold&) = delete;

    private:
        MainDialog* m_dialog;
    };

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
    void CreatePanels();
    void AskShutdown();
    void SetButtonImage(wxButton* button, const wxString& file);
    bool CloseMustWait() const { return m_question.Busy() || m_closeHolds > 0; }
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
    bool m_closeWaiting = false;  // a close arrived while the question was open or a hold was held
};

namespace Global {
// "Lumivue KX" or "Lumivue KX+", empty until the main window is built; the caption of
// the program's message boxes.
extern wxString AppTitle;
// The one main window, null before it has built its pages and after it is destroyed.
extern MainDialog* TheMainDialog;
}
