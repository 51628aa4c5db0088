/*
 * Builds the Standard page's controls in a three-column grid of label, control and value text,
 * with the Default button below it. It binds each control's events to the virtual handlers that
 * CTabStandard overrides. The sliders start with a placeholder 0..1 range; the derived class sets
 * the real ranges and positions.
 */
#include "CTabStandardBase.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>

CTabStandardBase::CTabStandardBase(wxWindow* parent) : wxPanel(parent, wxID_ANY)
{
    SetBackgroundColour(*wxWHITE);
    const wxString labels[kSliderCount] = {_("Exposure"), _("Zoom"), _("Focus"), _("Aperture (Iris)"), _("Gain")};

    // The grid has three columns, and column 1 grows, so the sliders take any extra width.
    auto* grid = new wxFlexGridSizer(3, FromDIP(wxSize(8, 6)));
    grid->AddGrowableCol(1, 1);
    grid->Add(new wxStaticText(this, wxID_ANY, _("Exposure")), wxSizerFlags().CenterVertical());
    exposureList_ = new wxChoice(this, wxID_ANY);
    grid->Add(exposureList_, wxSizerFlags().CenterVertical());
    // The exposure list row has no value text, so an empty cell keeps the next rows in their
    // columns.
    grid->AddSpacer(0);
    for (int i = 0; i < kSliderCount; ++i) {
        grid->Add(new wxStaticText(this, wxID_ANY, labels[i]), wxSizerFlags().CenterVertical());
        sliders_[i] = new wxSlider(this, wxID_ANY, 0, 0, 1, wxDefaultPosition, FromDIP(wxSize(220, -1)));
        grid->Add(sliders_[i], wxSizerFlags(1).Expand().CenterVertical());
        values_[i] = new wxStaticText(this, wxID_ANY, "0", wxDefaultPosition, FromDIP(wxSize(48, -1)));
        grid->Add(values_[i], wxSizerFlags().CenterVertical());

        // Each lambda captures its own slider index, so one pair of handlers serves all five
        // sliders.
        const Slider which = static_cast<Slider>(i);
        sliders_[i]->Bind(wxEVT_SLIDER, [this, which](wxCommandEvent&) { OnSliderTrack(which); });
        sliders_[i]->Bind(wxEVT_SCROLL_CHANGED, [this, which](wxScrollEvent& event) {
            // Skip lets the slider's own handling of the scroll event continue after the release
            // handler is called.
            event.Skip();
            OnSliderRelease(which);
        });
    }
    defaultButton_ = new wxButton(this, wxID_ANY, _("Default"));

    auto* page = new wxBoxSizer(wxVERTICAL);
    page->Add(grid, wxSizerFlags().Expand().Border(wxALL, FromDIP(10)));
    page->AddStretchSpacer();
    page->Add(defaultButton_, wxSizerFlags().Right().Border(wxALL, FromDIP(10)));
    SetSizer(page);

    exposureList_->Bind(wxEVT_CHOICE, [this](wxCommandEvent& event) { OnExposureList(event); });
    defaultButton_->Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) { OnDefault(event); });
}
