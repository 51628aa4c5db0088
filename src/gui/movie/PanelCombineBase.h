// Layout of the movie page: the "Preview" box with the preview picture, the position
// slider, play, pause and stop with the two times, the frame-rate and output-size boxes,
// "Combine" with the format and the split size, "See Your Movie", and "Back" and
// "Finish" below.
// Holds no state and no behaviour; each wired event goes to one protected virtual
// handler that PanelCombine overrides.
#pragma once

#include <wx/panel.h>

class wxButton;
class wxChoice;
class wxRadioBox;
class wxSlider;
class wxStaticText;

class PanelCombineBase : public wxPanel {
public:
    explicit PanelCombineBase(wxWindow* parent);

protected:
    virtual void OnPaintPreview(wxPaintEvent&) {}
    virtual void OnPreviewSize(wxSizeEvent& event) { event.Skip(); }
    virtual void OnSliderScroll(wxScrollEvent&) {}
    virtual void OnPlay(wxCommandEvent&) {}
    virtual void OnPause(wxCommandEvent&) {}
    virtual void OnStop(wxCommandEvent&) {}
    virtual void OnFrameRateChosen(wxCommandEvent&) {}
    virtual void OnFormatChosen(wxCommandEvent&) {}
    virtual void OnCombine(wxCommandEvent&) {}
    virtual void OnSeeYourMovie(wxCommandEvent&) {}
    virtual void OnBack(wxCommandEvent&) {}
    virtual void OnFinish(wxCommandEvent&) {}

    wxWindow* preview = nullptr;
    wxSlider* positionSlider = nullptr;
    wxButton* playButton = nullptr;
    wxButton* pauseButton = nullptr;
    wxButton* stopButton = nullptr;
    wxStaticText* currentTime = nullptr;
    wxStaticText* totalTime = nullptr;
    wxRadioBox* frameRateBox = nullptr;
    wxChoice* conversionChoice = nullptr;
    wxRadioBox* outputSizeBox = nullptr;
    wxButton* combineButton = nullptr;
    wxChoice* formatChoice = nullptr;
    wxChoice* splitChoice = nullptr;
    wxButton* seeMovieButton = nullptr;
    wxButton* backButton = nullptr;
    wxButton* finishButton = nullptr;
};
