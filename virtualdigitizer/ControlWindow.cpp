/*
 * A floating tool window through which a person changes a DigitizerModel by hand and watches its
 * status. ShowFor and ShowOnce may run on any thread: they check for a GUI wxApp, then post
 * CreateOnGuiThread with CallAfter, holding only a weak pointer so the pending call does not keep
 * the model alive. At most one window exists at a time, tracked by a weak reference; a later
 * request just shows and raises it. Every control forwards to the model through m_model and does
 * nothing once the model is gone, and a half-second timer rewrites the status text.
 */
#include "ControlWindow.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

#include <atomic>

namespace {

wxWeakRef<ControlWindow>& Shown()
{
    // wxWeakRef becomes null when the frame is destroyed, so a closed window is created anew on
    // the next request.
    static wxWeakRef<ControlWindow> window;  // GUI thread only
    return window;
}

bool GuiRunning()
{
    // GetInstance is null when no application object exists, and IsGUI is false for a console
    // application.
    wxAppConsole* app = wxAppConsole::GetInstance();  // a console front has no wxApp
    return app && app->IsGUI();
}

// Index-aligned with the entries of m_calibration; -1 sets no override, so the model falls back to
// the scenario's scripted result.
constexpr int kCalibrationResults[] = {-1, 0, 513, 1024, 1025};

}  // namespace

void ControlWindow::ShowFor(std::shared_ptr<DigitizerModel> model)
{
    if (!GuiRunning())
        return;
    std::weak_ptr<DigitizerModel> weak = model;
    // The weak pointer is captured so a model released before the GUI thread runs this call is
    // simply skipped.
    wxTheApp->CallAfter([weak] { CreateOnGuiThread(weak); });
}

void ControlWindow::ShowOnce(std::shared_ptr<DigitizerModel> model)
{
    static std::atomic<bool> shown{false};
    // GuiRunning is checked first so a call without a GUI does not use up the once flag; exchange
    // then lets exactly one caller through across all threads.
    if (GuiRunning() && !shown.exchange(true))
        ShowFor(std::move(model));
}

void ControlWindow::CreateOnGuiThread(std::weak_ptr<DigitizerModel> weak)
{
    std::shared_ptr<DigitizerModel> model = weak.lock();
    if (!model)
        return;
    if (ControlWindow* window = Shown().get()) {
        window->Show();
        window->Raise();
        return;
    }
    // A child of the top window, so it never keeps the program running on its own.
    wxWindow* parent = wxTheApp->GetTopWindow();
    // The parent may be null when the application has no top window; the frame style then omits
    // float-on-parent.
    auto* window = new ControlWindow(parent, model);
    Shown() = window;
    window->Show();
}

ControlWindow::ControlWindow(wxWindow* parent, std::shared_ptr<DigitizerModel> model)
    : wxFrame(parent, wxID_ANY, "Virtual Film Digitizer", wxDefaultPosition, wxDefaultSize,
              wxCAPTION | wxCLOSE_BOX | wxRESIZE_BORDER | wxFRAME_TOOL_WINDOW |
                  (parent ? wxFRAME_FLOAT_ON_PARENT : 0)),
      m_model(model),
      m_timer(this)
{
    m_panel = new wxPanel(this);
    wxPanel* panel = m_panel;
    auto* column = new wxBoxSizer(wxVERTICAL);
    // Three newlines reserve the height of the three status lines, so SetSizeHints sizes the frame
    // before the first timer tick fills them in.
    m_status = new wxStaticText(panel, wxID_ANY, "\n\n\n");
    column->Add(m_status, 0, wxALL | wxEXPAND, 6);

    auto* plug = new wxBoxSizer(wxHORIZONTAL);
    AddButton(plug, "Unplug", &ControlWindow::OnUnplug);
    AddButton(plug, "Plug in", &ControlWindow::OnPlugIn);
    AddButton(plug, "Power button", &ControlWindow::OnPowerButton);
    column->Add(plug, 0, wxALL, 3);

    m_filmLoaded = new wxCheckBox(panel, wxID_ANY, "Film loaded");
    m_filmLoaded->SetValue(model->CurrentStatus().filmInGate);
    m_filmLoaded->Bind(wxEVT_CHECKBOX, &ControlWindow::OnFilmLoaded, this);
    column->Add(m_filmLoaded, 0, wxALL, 6);

    auto* faults = new wxBoxSizer(wxHORIZONTAL);
    // Range 1 to 999 stills, default 9; OnJam reads the value at click time.
    m_jamStills = new wxSpinCtrl(panel, wxID_ANY, "9", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 1, 999, 9);
    faults->Add(m_jamStills, 0, wxALL, 3);
    AddButton(faults, "Jam next frame (stills)", &ControlWindow::OnJam);
    column->Add(faults, 0, wxALL, 3);

    auto* more = new wxBoxSizer(wxHORIZONTAL);
    AddButton(more, "Lose next exposure 0", &ControlWindow::OnLoseExposure);
    AddButton(more, "Next frame off position", &ControlWindow::OnOffPosition);
    column->Add(more, 0, wxALL, 3);

    auto* choices = new wxFlexGridSizer(2, 4, 8);
    choices->Add(new wxStaticText(panel, wxID_ANY, "Pace"), 0, wxALIGN_CENTER_VERTICAL);
    m_rate = new wxChoice(panel, wxID_ANY);
    m_rate->Append("realistic");
    m_rate->Append("fast");
    // Index 0 is realistic and 1 is fast, the same mapping OnRate uses.
    m_rate->SetSelection(model->CurrentStatus().rate == Scenario::Rate::Fast ? 1 : 0);
    m_rate->Bind(wxEVT_CHOICE, &ControlWindow::OnRate, this);
    choices->Add(m_rate);
    choices->Add(new wxStaticText(panel, wxID_ANY, "Calibration result"), 0, wxALIGN_CENTER_VERTICAL);
    m_calibration = new wxChoice(panel, wxID_ANY);
    for (int result : kCalibrationResults)
        m_calibration->Append(result < 0 ? wxString("as the scenario says") : wxString::Format("%d", result));
    m_calibration->SetSelection(0);
    m_calibration->Bind(wxEVT_CHOICE, &ControlWindow::OnCalibrationResult, this);
    choices->Add(m_calibration);
    column->Add(choices, 0, wxALL, 6);

    panel->SetSizer(column);
    column->SetSizeHints(this);
    Bind(wxEVT_TIMER, &ControlWindow::OnTimer, this);
    // Status is only refreshed on ticks, so the label stays blank for the first half second.
    m_timer.Start(500);
}

// Buttons are children of m_panel, so m_panel must be set before the first call, as the
// constructor does.
void ControlWindow::AddButton(wxSizer* sizer, const wxString& label, void (ControlWindow::*handler)())
{
    auto* button = new wxButton(m_panel, wxID_ANY, label);
    button->Bind(wxEVT_BUTTON, [this, handler](wxCommandEvent&) { (this->*handler)(); });
    sizer->Add(button, 0, wxALL, 3);
}

void ControlWindow::OnUnplug()
{
    if (auto model = m_model.lock())
        model->Unplug();
}

void ControlWindow::OnPlugIn()
{
    if (auto model = m_model.lock())
        model->PlugIn();
}

void ControlWindow::OnPowerButton()
{
    if (auto model = m_model.lock())
        model->PressPowerButton();
}

void ControlWindow::OnJam()
{
    if (auto model = m_model.lock())
        model->JamNextFrame(m_jamStills->GetValue());
}

void ControlWindow::OnLoseExposure()
{
    if (auto model = m_model.lock())
        model->LoseNextExposure(0);
}

void ControlWindow::OnOffPosition()
{
    if (auto model = m_model.lock())
        model->PutNextFrameOffPosition();
}

void ControlWindow::OnFilmLoaded(wxCommandEvent& event)
{
    if (auto model = m_model.lock())
        model->SetFilmLoaded(event.IsChecked());
}

void ControlWindow::OnRate(wxCommandEvent& event)
{
    if (auto model = m_model.lock())
        model->SetRate(event.GetSelection() == 1 ? Scenario::Rate::Fast : Scenario::Rate::Realistic);
}

void ControlWindow::OnCalibrationResult(wxCommandEvent& event)
{
    int index = event.GetSelection();
    // The bounds check rejects a selection of -1 or anything past the table.
    if (auto model = m_model.lock(); model && index >= 0 && index < int(std::size(kCalibrationResults)))
        model->SetCalibrationResult(kCalibrationResults[index]);
}

void ControlWindow::OnTimer(wxTimerEvent&)
{
    auto model = m_model.lock();
    if (!model)
        return;
    DigitizerModel::Status s = model->CurrentStatus();
    // Firmware is printed as two 12-bit halves: 0x100B gives 1 and 11, shown as "1.011". Capturing
    // wins over preview in the stream part.
    wxString text = wxString::Format("%s%s, firmware %d.%03d\nframe %d, %s%s%s\ndrift %lld px%s%s",
                                     s.plugged ? "plugged in" : "unplugged", s.updating ? " (update mode)" : "",
                                     int(s.firmware >> 12 & 0xFFF), int(s.firmware & 0xFFF), s.frame,
                                     s.filmInGate ? "film in the gate" : "no film",
                                     s.capturing ? ", capturing" : (s.streaming ? ", preview" : ", stopped"),
                                     s.jammed ? ", JAMMED" : "", static_cast<long long>(s.drift),
                                     s.cleaning ? ", cleaning" : "", s.powerPressed ? ", power button held" : "");
    // Setting the label only on a change avoids relayout every half second.
    if (m_status->GetLabel() != text)
        m_status->SetLabel(text);
}
