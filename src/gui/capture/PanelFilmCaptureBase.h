// Layout of the film capture page: the preview on the left; beside it Calibration, the
// counter and elapsed time, and a book with the "Main" page (Move Frame, Auto, Brightness,
// Auto Contrast, white tone, Capture, Back, Next), the "Adjust" page (Adjust Frame) and the
// "Debug" page (Save Image, Test & Log, search counters). Holds no state and no
// behaviour; each wired event goes to one protected virtual handler that PanelFilmCapture
// overrides.
#pragma once

#include <wx/panel.h>

class wxButton;
class wxCheckBox;
class wxChoicebook;
class wxRadioBox;
class wxSlider;
class wxStaticBox;
class wxStaticText;
class wxToggleButton;

class PanelFilmCaptureBase : public wxPanel {
public:
    static constexpr int kMainPage = 0;
    static constexpr int kAdjustPage = 1;
    static constexpr int kDebugPage = 2;

    explicit PanelFilmCaptureBase(wxWindow* parent);

protected:
    // The preview control.
    virtual void OnPreviewEraseBackground(wxEraseEvent&) {}
    virtual void OnPreviewLeave(wxMouseEvent&) {}
    virtual void OnPreviewLeftDown(wxMouseEvent&) {}
    virtual void OnPreviewLeftUp(wxMouseEvent&) {}
    virtual void OnPreviewMotion(wxMouseEvent&) {}
    virtual void OnPreviewPaint(wxPaintEvent&) {}
    virtual void OnPreviewSize(wxSizeEvent& event) { event.Skip(); }
    // The controls.
    virtual void OnCalibration(wxCommandEvent&) {}
    virtual void OnUp(wxCommandEvent&) {}
    virtual void OnDown(wxCommandEvent&) {}
    virtual void OnAuto(wxCommandEvent&) {}
    virtual void OnBrightnessScroll(wxScrollEvent&) {}
    virtual void OnBrightnessChanged(wxScrollEvent&) {}
    virtual void OnAutoContrast(wxCommandEvent&) {}
    virtual void OnCaptureToggle(wxCommandEvent&) {}
    virtual void OnBack(wxCommandEvent&) {}
    virtual void OnNext(wxCommandEvent&) {}
    virtual void OnAdjustFrame(wxScrollEvent&) {}
    virtual void OnSaveImage(wxCommandEvent&) {}
    virtual void OnTestLog(wxCommandEvent&) {}
    virtual void OnWhiteTone(wxCommandEvent&) {}
    // Up and Down arrow keys anywhere on the page except in controls that use them.
    virtual void OnCharHook(wxKeyEvent& event) { event.Skip(); }

    wxWindow* preview = nullptr;
    wxButton* calibrationButton = nullptr;
    wxStaticText* counterLabel = nullptr;
    wxStaticText* counterValue = nullptr;
    wxStaticText* elapsedLabel = nullptr;
    wxStaticText* elapsedValue = nullptr;
    wxChoicebook* book = nullptr;
    wxButton* upButton = nullptr;
    wxButton* downButton = nullptr;
    wxCheckBox* autoCheck = nullptr;
    wxStaticBox* brightnessBox = nullptr;
    wxSlider* brightnessSlider = nullptr;
    wxStaticText* brightnessValue = nullptr;
    wxCheckBox* autoContrastCheck = nullptr;
    wxRadioBox* whiteToneRadio = nullptr;
    wxToggleButton* captureToggle = nullptr;
    wxButton* backButton = nullptr;
    wxButton* nextButton = nullptr;
    wxSlider* adjustFrameSlider = nullptr;
    wxButton* saveImageButton = nullptr;
    wxButton* testLogButton = nullptr;
    wxStaticText* failCountLabel = nullptr;
    wxStaticText* failCountValue = nullptr;
    wxStaticText* positionFailLabel = nullptr;
    wxStaticText* positionFailValue = nullptr;

private:
    wxWindow* BuildMainPage();
    wxWindow* BuildAdjustPage();
    wxWindow* BuildDebugPage();
    void BindEvents();
};
