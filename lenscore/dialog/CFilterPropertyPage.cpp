/*
 * Builds a dialog with one slider row for each standard camera property whose range the device
 * reports. Each row holds three values: the clamped value read at opening, the clamped default,
 * and the last value applied. Dragging a slider only updates its number label. Releasing it sends
 * the value through properties_ when it differs from the applied value. "Default" and "Cancel"
 * both go through MoveTo, which sends only changed values but always moves the slider and its
 * label. All rows must exist before the handlers are bound, because each handler keeps a reference
 * into rows_.
 */
#include "CFilterPropertyPage.h"

#include "CameraPropertiesBase.h"
#include "ServiceDialogLayout.h"

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include <algorithm>

namespace {

wxString PropertyLabel(int index)
{
    // Each index other than the four named ones is labelled "Gain".
    switch (index) {
    case CameraPropertyExposure: return _("Exposure");
    case CameraPropertyZoom: return _("Zoom");
    case CameraPropertyFocus: return _("Focus");
    case CameraPropertyIris: return _("Iris");
    default: return _("Gain");
    }
}

}  // namespace

CFilterPropertyPage::CFilterPropertyPage(wxWindow* parent, CameraPropertiesBase& properties,
                                         const wxString& deviceName)
    : wxDialog(parent, wxID_ANY, wxString::Format(_("%s Properties"), deviceName), wxDefaultPosition,
               wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      properties_(properties)
{
    auto* panel = new wxPanel(this);
    panel->SetBackgroundColour(*wxWHITE);
    auto* grid = new wxFlexGridSizer(3, FromDIP(wxSize(8, 6)));
    grid->AddGrowableCol(1, 1);
    rows_.reserve(5);
    for (int index = CameraPropertyExposure; index <= CameraPropertyGain; ++index) {
        CameraRange range;
        // A range whose minimum is above its maximum, such as 10..5, is skipped just like a failed
        // read.
        if (!Succeeded(properties_.GetRange(index, &range)) || range.minimum > range.maximum)
            continue;  // the device does not offer this control
        int32_t current = range.defaultValue;
        if (!Succeeded(properties_.Get(index, &current)))
            current = range.defaultValue;
        // The value read is clamped, so the slider starts inside its range. For example, 150 read
        // against a range of 0..100 becomes 100, and that is also what Cancel restores.
        current = std::clamp(current, range.minimum, range.maximum);
        grid->Add(new wxStaticText(panel, wxID_ANY, PropertyLabel(index)), wxSizerFlags().CenterVertical());
        auto* slider = new wxSlider(panel, wxID_ANY, current, range.minimum, range.maximum, wxDefaultPosition,
                                    FromDIP(wxSize(240, -1)));
        // A step of zero or less becomes 1, so an arrow key always moves the slider.
        slider->SetLineSize(std::max(range.step, 1));
        grid->Add(slider, wxSizerFlags(1).Expand().CenterVertical());
        auto* value = new wxStaticText(panel, wxID_ANY, wxString::Format("%d", current), wxDefaultPosition,
                                       FromDIP(wxSize(56, -1)));
        grid->Add(value, wxSizerFlags().CenterVertical());
        // The default is clamped the same way, so "Default" on a default of 200 with a maximum of
        // 100 moves to 100. Both opening and applied start at the clamped current value.
        rows_.push_back(Row{index, slider, value, current, std::clamp(range.defaultValue, range.minimum, range.maximum),
                            current});
    }
    // rows_ no longer grows: the handlers may hold on to its elements.
    for (Row& row : rows_) {
        // Only the label follows the drag; the device is not touched until the release.
        row.slider->Bind(wxEVT_SLIDER, [&row](wxCommandEvent&) {
            row.value->SetLabel(wxString::Format("%d", row.slider->GetValue()));
        });
        row.slider->Bind(wxEVT_SCROLL_CHANGED, [this, &row](wxScrollEvent& event) {
            // Skip lets the release event reach any other handler as well.
            event.Skip();
            OnRelease(row);
        });
    }

    auto* content = new wxBoxSizer(wxVERTICAL);
    // With no rows, a message replaces the grid, and the "Default" button below is disabled.
    if (rows_.empty())
        content->Add(new wxStaticText(panel, wxID_ANY, _("The device reports none of these controls.")),
                     wxSizerFlags().Border(wxALL, FromDIP(10)));
    else
        content->Add(grid, wxSizerFlags(1).Expand().Border(wxALL, FromDIP(10)));
    auto* defaultButton = new wxButton(panel, wxID_ANY, _("Default"));
    defaultButton->Enable(!rows_.empty());
    defaultButton->Bind(wxEVT_BUTTON, &CFilterPropertyPage::OnDefault, this);
    content->Add(defaultButton, wxSizerFlags().Right().Border(wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(10)));
    panel->SetSizer(content);

    ServiceDialogLayout::Arrange(this, panel);
    // Cancel is matched by wxID_CANCEL and restores every row before the dialog closes.
    Bind(wxEVT_BUTTON, &CFilterPropertyPage::OnCancel, this, wxID_CANCEL);
}

std::vector<int> CFilterPropertyPage::ShownProperties() const
{
    std::vector<int> shown;
    for (const Row& row : rows_)
        shown.push_back(row.index);
    return shown;
}

// A release that ends on the applied value sends nothing. applied is updated before Set and the
// result of Set is ignored, so a failed Set still counts as applied.
void CFilterPropertyPage::OnRelease(Row& row)
{
    const int32_t position = row.slider->GetValue();
    if (position == row.applied)
        return;
    row.applied = position;
    properties_.Set(row.index, position);  // results are not shown
    row.value->SetLabel(wxString::Format("%d", position));
}

// The Set happens only when the value differs from applied, while the slider and label are always
// moved. This keeps Default or Cancel from resending values the device already has.
void CFilterPropertyPage::MoveTo(Row& row, int32_t value)
{
    if (row.applied != value) {
        row.applied = value;
        properties_.Set(row.index, value);
    }
    row.slider->SetValue(value);
    row.value->SetLabel(wxString::Format("%d", value));
}

void CFilterPropertyPage::OnDefault(wxCommandEvent&)
{
    for (Row& row : rows_)
        MoveTo(row, row.defaultValue);
}

void CFilterPropertyPage::OnCancel(wxCommandEvent&)
{
    for (Row& row : rows_)
        MoveTo(row, row.opening);
    EndDialog(wxID_CANCEL);
}
