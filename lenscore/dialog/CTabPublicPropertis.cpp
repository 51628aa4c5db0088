/*
 * Drives the public-properties page through a model built from the cache and the controller's
 * exposure table. The constructor fills the exposure list, sets or disables the gain slider, then
 * shows the model's positions. A gain release or a list choice asks the model for a Change, and
 * Apply sends it to the controller. Restore applies every Change the model returns and shows the
 * positions again.
 */
#include "CTabPublicPropertis.h"

#include <wx/choice.h>
#include <wx/slider.h>
#include <wx/stattext.h>

CTabPublicPropertis::CTabPublicPropertis(wxWindow* parent, ILenscore& controller, const PropertyCache& cache)
    : CTabPublicPropertisBase(parent), controller_(controller), model_(cache, PublicPageModel::TableOf(controller))
{
    for (const std::string& entry : model_.ExposureEntries())
        exposureList_->Append(wxString::FromUTF8(entry));
    exposureList_->Enable(model_.ExposureListEnabled());
    if (model_.GainEnabled()) {
        gainSlider_->SetRange(model_.GainMinimum(), model_.GainMaximum());
        gainSlider_->SetLineSize(1);
        gainSlider_->SetPageSize(1);
    } else {
        gainSlider_->Disable();
        gainValue_->SetLabel(wxString());
    }
    ShowPositions();
}

void CTabPublicPropertis::ShowPositions()
{
    const int selection = model_.ExposureSelection();
    // A selection outside the list shows none. For example, 7 with five entries becomes
    // wxNOT_FOUND.
    exposureList_->SetSelection(selection >= 0 && selection < int(exposureList_->GetCount()) ? selection
                                                                                              : wxNOT_FOUND);
    if (model_.GainEnabled()) {
        gainSlider_->SetValue(model_.GainPosition());
        gainValue_->SetLabel(wxString::Format("%d", model_.GainPosition()));
    }
}

void CTabPublicPropertis::Apply(const PublicPageModel::Change& change)
{
    // Every target other than ExtExposure goes to SetGain.
    if (change.target == PublicPageModel::Target::ExtExposure)
        controller_.SetExtExposure(change.value);
    else
        controller_.SetGain(change.value);
}

void CTabPublicPropertis::OnGainTrack() { gainValue_->SetLabel(wxString::Format("%d", gainSlider_->GetValue())); }

void CTabPublicPropertis::OnGainRelease()
{
    // A release on the position the model already holds sends nothing.
    if (!model_.GainEnabled() || gainSlider_->GetValue() == model_.GainPosition())
        return;
    Apply(model_.ReleaseGain(gainSlider_->GetValue()));
    ShowPositions();
}

void CTabPublicPropertis::OnExposureList(wxCommandEvent&)
{
    const int index = exposureList_->GetSelection();
    // No choice, or a disabled list, sends nothing.
    if (index == wxNOT_FOUND || !model_.ExposureListEnabled())
        return;
    Apply(model_.SelectExposureEntry(index));
}

void CTabPublicPropertis::Restore()
{
    for (const PublicPageModel::Change& change : model_.Restore())
        Apply(change);
    ShowPositions();
}
