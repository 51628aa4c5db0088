// The public-properties page: gain and the extension exposure chosen from the
// controller's exposure table. Built with the dialog, never given a tab; the dialog's
// Cancel still restores it.
#pragma once

#include "CTabPublicPropertisBase.h"
#include "ILenscore.h"
#include "PublicPageModel.h"

class CTabPublicPropertis : public CTabPublicPropertisBase {
public:
    CTabPublicPropertis(wxWindow* parent, ILenscore& controller, const PropertyCache& cache);

    void Restore();

private:
    void OnGainTrack() override;
    void OnGainRelease() override;
    void OnExposureList(wxCommandEvent& event) override;

    void Apply(const PublicPageModel::Change& change);
    void ShowPositions();

    ILenscore& controller_;
    PublicPageModel model_;
};
