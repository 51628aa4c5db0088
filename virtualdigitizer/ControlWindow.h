// A small tool window for demonstrating faults by hand on the virtual digitizer:
// unplug and plug in, the power button, film in or out, a jam, a lost exposure, an
// off-position frame, the pace, and the calibration result. It floats over the
// program's top window and goes with it. Created only inside a running wx GUI
// application, always on the GUI thread.
#pragma once

#include "DigitizerModel.h"

#include <wx/frame.h>
#include <wx/timer.h>

#include <memory>

class wxPanel;
class wxStaticText;
class wxCheckBox;
class wxChoice;
class wxSpinCtrl;

class ControlWindow : public wxFrame {
public:
    // Both may be called from any thread; they do nothing without a wx GUI application.
    static void ShowFor(std::shared_ptr<DigitizerModel> model);
    // Shows the window the first time a stream starts (once per process).
    static void ShowOnce(std::shared_ptr<DigitizerModel> model);

private:
    ControlWindow(wxWindow* parent, std::shared_ptr<DigitizerModel> model);
    static void CreateOnGuiThread(std::weak_ptr<DigitizerModel> model);

    void AddButton(wxSizer* sizer, const wxString& label, void (ControlWindow::*handler)());
    void OnUnplug();
    void OnPlugIn();
    void OnPowerButton();
    void OnJam();
    void OnLoseExposure();
    void OnOffPosition();
    void OnFilmLoaded(wxCommandEvent& event);
    void OnRate(wxCommandEvent& event);
    void OnCalibrationResult(wxCommandEvent& event);
    void OnTimer(wxTimerEvent& event);

    std::weak_ptr<DigitizerModel> m_model;
    wxPanel* m_panel = nullptr;
    wxStaticText* m_status = nullptr;
    wxCheckBox* m_filmLoaded = nullptr;
    wxSpinCtrl* m_jamStills = nullptr;
    wxChoice* m_rate = nullptr;
    wxChoice* m_calibration = nullptr;
    wxTimer m_timer;
};
