// The program's main window. For now a plain window: it starts the preview graph, learns
// the model and with it the title, receives the library's notifications and closes the
// graph and saves the settings when it closes. The panels come with the full dialog.
#pragma once

#include "app/LenscoreEventSink.h"
#include "app/LenscoreNotifier.h"

#include <wx/frame.h>

class wxStaticText;

class MainDialog : public wxFrame, public LenscoreEventSink {
public:
    explicit MainDialog(wxWindow* parent);
    ~MainDialog() override;

    const LenscoreNotifyTarget* NotifyTarget() const override { return m_notifier.Target(); }
    void OnDeviceLost() override;
    void OnGraphClosed() override;
    void OnCaptureStep(int32_t step) override;
    void OnCaptureDone(bool success, int32_t source) override;

private:
    void OnCloseDialog(wxCloseEvent& event);
    void ShowStatus();

    LenscoreNotifier m_notifier;
    wxStaticText* m_status = nullptr;
    bool m_connected = false;
};

namespace Global {
// "Lumivue KX" or "Lumivue KX+", empty until the main window is built; the caption of
// the program's message boxes.
extern wxString AppTitle;
// The one main window, null before it is built and after it is destroyed.
extern MainDialog* TheMainDialog;
}
