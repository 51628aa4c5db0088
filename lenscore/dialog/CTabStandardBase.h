// Layout of the service dialog's "Standard" page: the exposure list and five sliders
// with their value texts, and "Default". Each wired event goes to one virtual handler;
// CTabStandard gives them their meaning.
#pragma once

#include <wx/panel.h>

#include <array>

class wxButton;
class wxChoice;
class wxSlider;
class wxStaticText;

class CTabStandardBase : public wxPanel {
public:
    // Slider order: the cache keys 0..4.
    enum Slider { SliderExposure, SliderZoom, SliderFocus, SliderIris, SliderGain, kSliderCount };

    explicit CTabStandardBase(wxWindow* parent);

protected:
    virtual void OnExposureList(wxCommandEvent&) {}
    // Every move of a slider, also while it is dragged.
    virtual void OnSliderTrack(Slider) {}
    // The end of a move: the thumb released, or a step by keyboard or by a click.
    virtual void OnSliderRelease(Slider) {}
    virtual void OnDefault(wxCommandEvent&) {}

    wxChoice* exposureList_ = nullptr;
    std::array<wxSlider*, kSliderCount> sliders_{};      // by Slider
    std::array<wxStaticText*, kSliderCount> values_{};   // each slider's value text
    wxButton* defaultButton_ = nullptr;
};
