// The "Extension" page: the digitizer's private commands by hand. A film scanner of
// version 2 (kinds 6 and 7) gets every control; any other device only the firmware
// text and the exposure edit with its "Set". Typed numbers are checked before they are
// sent: text that is no number is refused, numbers outside the range are clamped.
#pragma once

#include "CTabExtensionBase.h"
#include "ExtensionPageModel.h"
#include "ILenscore.h"

#include <wx/timer.h>

#include <optional>

class CTabExtension : public CTabExtensionBase {
public:
    static constexpr int kStatusTimerId = 1224;
    static constexpr int kStatusPeriodMs = 200;

    CTabExtension(wxWindow* parent, ILenscore& controller, const PropertyCache& cache, int32_t deviceKind);
    ~CTabExtension() override;

    void StopStatusTimer();
    bool StatusTimerRunning() const { return statusTimer_.IsRunning(); }

private:
    void OnExposureSet(wxCommandEvent& event) override;
    void OnCheckStatus(wxCommandEvent& event) override;
    void OnPreviewFrame(wxCommandEvent& event) override;
    void OnNextFrame(wxCommandEvent& event) override;
    void OnFramePosition0(wxCommandEvent& event) override;
    void OnPreviewStep(wxCommandEvent& event) override;
    void OnNextStep(wxCommandEvent& event) override;
    void OnEvSet(wxCommandEvent& event) override;
    void OnEvAuto(wxCommandEvent& event) override;
    void OnFilmStatusGet(wxCommandEvent& event) override;
    void OnLightIr(wxCommandEvent& event) override;
    void OnLightWhite(wxCommandEvent& event) override;
    void OnStartSet(wxCommandEvent& event) override;
    void OnStatusTimer(wxTimerEvent& event);

    void ApplyEnabling();
    // The edit's number within range: clamped numbers are written back into the edit;
    // for a refused text the edit is marked and nothing is returned.
    std::optional<int32_t> ReadNumber(wxTextCtrl* edit, NumberRange range);
    // GUI thread: the answer of a queued film-status read (-1: the read failed).
    void ShowFilmStatus(int32_t result);

    ILenscore& controller_;
    ExtensionPageModel model_;
    wxTimer statusTimer_;
    uint64_t relayTicket_ = 0;
};
