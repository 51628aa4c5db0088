/*
 * Drives the Standard page through StandardPageModel. The model decides which controls are enabled
 * and where the sliders run and stand, and it turns each user action into a Change that Apply
 * forwards to the controller. Every handler that changes the model ends with ShowPositions, so the
 * sliders, value texts and exposure list follow the model's positions. Restore and the Default
 * button send only the changes the model reports, then redraw.
 */
#include "CTabStandard.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/slider.h>
#include <wx/stattext.h>

CTabStandard::CTabStandard(wxWindow* parent, ILenscore& controller, const PropertyCache& cache)
    : CTabStandardBase(parent), controller_(controller), model_(cache)
{
    // The list gets every fixed entry whatever the cache holds; only whether it can be used
    // depends on the cached exposure entry.
    for (const std::string& entry : StandardPageModel::ExposureEntries())
        exposureList_->Append(wxString::FromUTF8(entry));
    exposureList_->Enable(model_.ExposureListEnabled());
    for (int key = 0; key < kSliderCount; ++key) {
        wxSlider* slider = sliders_[key];
        if (model_.Enabled(key)) {
            slider->SetRange(model_.Minimum(key), model_.Maximum(key));
            slider->SetLineSize(1);
            slider->SetPageSize(1);
        } else {
            // A disabled slider keeps the base class's placeholder 0..1 range and an empty value
            // text, and ShowPositions skips it from then on.
            slider->Disable();
            values_[key]->SetLabel(wxString());
        }
    }
    defaultButton_->Enable(model_.DefaultEnabled());
    ShowPositions();
}

void CTabStandard::ShowPositions()
{
    // An exposure position that has no list entry gives -1, which clears the selection.
    exposureList_->SetSelection(model_.ExposureListSelection() >= 0 ? model_.ExposureListSelection() : wxNOT_FOUND);
    for (int key = 0; key < kSliderCount; ++key) {
        if (!model_.Enabled(key))
            continue;
        sliders_[key]->SetValue(model_.Position(key));
        values_[key]->SetLabel(wxString::Format("%d", model_.Position(key)));
    }
}

void CTabStandard::Apply(const StandardPageModel::Change& change)
{
    // Results are not shown: a control keeps the value the user chose.
    switch (change.key) {
    case StandardPageModel::KeyExposure: controller_.SetExposure(change.value); break;
    case StandardPageModel::KeyZoom: controller_.SetZoom(change.value); break;
    case StandardPageModel::KeyFocus: controller_.SetFocus(change.value); break;
    case StandardPageModel::KeyIris: controller_.SetIris(change.value); break;
    case StandardPageModel::KeyGain: controller_.SetGain(change.value); break;
    default: break;
    }
}

void CTabStandard::OnExposureList(wxCommandEvent&)
{
    const int index = exposureList_->GetSelection();
    if (index == wxNOT_FOUND || !model_.ExposureListEnabled())
        return;
    Apply(model_.SelectExposureEntry(index));
    ShowPositions();
}

void CTabStandard::OnSliderTrack(Slider which)
{
    // Only the value text follows a drag; nothing reaches the controller until the release.
    values_[which]->SetLabel(wxString::Format("%d", sliders_[which]->GetValue()));
}

void CTabStandard::OnSliderRelease(Slider which)
{
    if (!model_.Enabled(which))
        return;
    const int position = sliders_[which]->GetValue();
    if (position == model_.Position(which))
        return;  // GTK reports a click that did not move the thumb as a release, too
    // ReleaseSlider stores the position and converts it to a value; an iris released at 5 sends
    // 50.
    Apply(model_.ReleaseSlider(which, position));
    ShowPositions();
}

void CTabStandard::OnDefault(wxCommandEvent&)
{
    // Defaults lists only the enabled controls that stand elsewhere than their default, so a
    // second press sends nothing.
    for (const StandardPageModel::Change& change : model_.Defaults())
        Apply(change);
    ShowPositions();
}

void CTabStandard::Restore()
{
    for (const StandardPageModel::Change& change : model_.Restore())
        Apply(change);
    ShowPositions();
}
