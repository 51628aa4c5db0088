/*
 * Lays out a three-column grid of label, control and value. The gain slider starts at range 0..1
 * until the derived page sets the model's range. Dragging the slider calls OnGainTrack, releasing
 * it calls OnGainRelease, and choosing an exposure calls OnExposureList.
 */
#include "CTabPublicPropertisBase.h"

#include <wx/choice.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>

CTabPublicPropertisBase::CTabPublicPropertisBase(wxWindow* parent) : wxPanel(parent, wxID_ANY)
{
    SetBackgroundColour(*wxWHITE);
    auto* grid = new wxFlexGridSizer(3, FromDIP(wxSize(8, 6)));
    grid->AddGrowableCol(1, 1);
    grid->Add(new wxStaticText(this, wxID_ANY, _("Gain")), wxSizerFlags().CenterVertical());
    gainSlider_ = new wxSlider(this, wxID_ANY, 0, 0, 1, wxDefaultPosition, FromDIP(wxSize(200, -1)));
    grid->Add(gainSlider_, wxSizerFlags(1).Expand().CenterVertical());
    gainValue_ = new wxStaticText(this, wxID_ANY, "0", wxDefaultPosition, FromDIP(wxSize(48, -1)));
    grid->Add(gainValue_, wxSizerFlags().CenterVertical());
    grid->Add(new wxStaticText(this, wxID_ANY, _("Exposure Time")), wxSizerFlags().CenterVertical());
    exposureList_ = new wxChoice(this, wxID_ANY);
    grid->Add(exposureList_, wxSizerFlags().CenterVertical());
    // The exposure row has no value, so an empty cell completes the grid's third column.
    grid->AddSpacer(0);

    auto* page = new wxBoxSizer(wxVERTICAL);
    page->Add(grid, wxSizerFlags().Expand().Border(wxALL, FromDIP(10)));
    SetSizer(page);

    gainSlider_->Bind(wxEVT_SLIDER, [this](wxCommandEvent&) { OnGainTrack(); });
    gainSlider_->Bind(wxEVT_SCROLL_CHANGED, [this](wxScrollEvent& event) {
        // Skip lets the release event reach any other handler as well.
        event.Skip();
        OnGainRelease();
    });
    exposureList_->Bind(wxEVT_CHOICE, [this](wxCommandEvent& event) { OnExposureList(event); });
}
