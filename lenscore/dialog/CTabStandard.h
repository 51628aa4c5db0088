// The "Standard" page: the five standard properties from the property cache, each
// control acting at once through the controller. "Restore" (the dialog's Cancel) sets
// back the values read when the graph was built.
#pragma once

#include "CTabStandardBase.h"
#include "ILenscore.h"
#include "StandardPageModel.h"

class CTabStandard : public CTabStandardBase {
public:
    CTabStandard(wxWindow* parent, ILenscore& controller, const PropertyCache& cache);

    void Restore();

private:
    void OnExposureList(wxCommandEvent& event) override;
    void OnSliderTrack(Slider which) override;
    void OnSliderRelease(Slider which) override;
    void OnDefault(wxCommandEvent& event) override;

    void Apply(const StandardPageModel::Change& change);
    // Moves every control to the model's positions.
    void ShowPositions();

    ILenscore& controller_;
    StandardPageModel model_;
};
