/*
 * Drives the Extension page. The constructor fills its texts from a model built from the cache and
 * the device kind. ApplyEnabling asks that model which controls are enabled, given the EV Auto
 * box. Handlers check typed numbers with ReadNumber before calling the controller, and most device
 * commands are queued. A film-status read answers through FilmStatusRelay to a callback registered
 * at construction and removed in the destructor. While "Check Status" is ticked, a timer polls the
 * motor's run state every kStatusPeriodMs.
 */
#include "CTabExtension.h"

#include "FilmStatusRelay.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

CTabExtension::CTabExtension(wxWindow* parent, ILenscore& controller, const PropertyCache& cache, int32_t deviceKind)
    : CTabExtensionBase(parent), controller_(controller), model_(cache, deviceKind), statusTimer_(this, kStatusTimerId)
{
    firmwareText_->SetLabel(wxString::FromUTF8(model_.FirmwareText()));
    exposureEdit_->ChangeValue(wxString::FromUTF8(model_.ExposureText()));
    // Other devices leave the motor, EV, capture-start and film-status fields empty. ChangeValue
    // fills edits without raising a text event.
    if (model_.FullControls()) {
        motorText_->SetLabel(wxString::FromUTF8(model_.MotorText()));
        evEdit_->ChangeValue("0");
        startEditFirst_->ChangeValue("0");
        startEditSecond_->ChangeValue("0");
        filmStatusText_->SetLabel(wxString::FromUTF8(model_.FilmStatusText()));
    }
    ApplyEnabling();
    Bind(wxEVT_TIMER, &CTabExtension::OnStatusTimer, this, kStatusTimerId);
    // The lambda captures this, so the ticket must be detached before the page goes away.
    relayTicket_ = FilmStatusRelay::Attach([this](int32_t result) { ShowFilmStatus(result); });
}

CTabExtension::~CTabExtension()
{
    // Detaching first means that no film-status answer arriving later can reach a destroyed page.
    FilmStatusRelay::Detach(relayTicket_);
    statusTimer_.Stop();
}

void CTabExtension::StopStatusTimer() { statusTimer_.Stop(); }

void CTabExtension::ApplyEnabling()
{
    using Control = ExtensionPageModel::Control;
    // The Auto box's state is passed to the model for every control. ApplyEnabling must therefore
    // run again whenever that box changes, as OnEvAuto does.
    const bool automatic = evAuto_->GetValue();
    const std::pair<wxWindow*, Control> controls[] = {
        {firmwareText_, Control::FirmwareText},     {exposureEdit_, Control::ExposureEdit},
        {exposureSet_, Control::ExposureSet},       {motorText_, Control::MotorText},
        {checkStatus_, Control::CheckStatus},       {previewFrame_, Control::PreviewFrame},
        {nextFrame_, Control::NextFrame},           {framePosition0_, Control::FramePosition0},
        {previewStep_, Control::PreviewStep},       {nextStep_, Control::NextStep},
        {evEdit_, Control::EvEdit},                 {evSet_, Control::EvSet},
        {evAuto_, Control::EvAuto},                 {filmStatusText_, Control::FilmStatusText},
        {filmStatusGet_, Control::FilmStatusGet},   {lightIr_, Control::LightIr},
        {lightWhite_, Control::LightWhite},         {startEditFirst_, Control::StartEditFirst},
        {startEditSecond_, Control::StartEditSecond}, {startSet_, Control::StartSet},
    };
    for (const auto& [window, control] : controls)
        window->Enable(model_.Enabled(control, automatic));
}

// A refused text rings the bell, focuses the edit and selects its text so it can be retyped. A
// clamped number is written back into the edit. For example, 250 typed against 0..100 shows and
// returns 100. A number within range leaves the edit as typed.
std::optional<int32_t> CTabExtension::ReadNumber(wxTextCtrl* edit, NumberRange range)
{
    const NumberEntry::Result result = NumberEntry::Parse(std::string(edit->GetValue().utf8_str()), range);
    if (result.outcome == NumberEntry::Outcome::Refused) {
        wxBell();
        edit->SetFocus();
        edit->SelectAll();
        return std::nullopt;
    }
    if (result.outcome == NumberEntry::Outcome::Clamped)
        edit->ChangeValue(wxString::Format("%d", result.value));
    return result.value;
}

void CTabExtension::OnExposureSet(wxCommandEvent&)
{
    if (std::optional<int32_t> value = ReadNumber(exposureEdit_, model_.ExposureRange()))
        controller_.SetExtExposure(*value);
}

void CTabExtension::OnCheckStatus(wxCommandEvent&)
{
    // Starting an already running timer restarts its period.
    if (checkStatus_->GetValue())
        statusTimer_.Start(kStatusPeriodMs);
    else
        statusTimer_.Stop();
}

void CTabExtension::OnStatusTimer(wxTimerEvent&)
{
    bool running = false;
    controller_.GetRunState(&running);  // leaves running false when the read fails
    // A failed read shows the stopped-motor text.
    motorText_->SetLabel(wxString::FromUTF8(ExtensionPageModel::MotorText(running)));
}

void CTabExtension::OnPreviewFrame(wxCommandEvent&) { controller_.QueueMoveFilm(-2); }
void CTabExtension::OnNextFrame(wxCommandEvent&) { controller_.QueueMoveFilm(2); }
void CTabExtension::OnFramePosition0(wxCommandEvent&) { controller_.QueueMoveFilm(0); }
void CTabExtension::OnPreviewStep(wxCommandEvent&) { controller_.QueueMoveSteps(-1); }
void CTabExtension::OnNextStep(wxCommandEvent&) { controller_.QueueMoveSteps(1); }

void CTabExtension::OnEvSet(wxCommandEvent&)
{
    // "Set" always sends the automatic flag 0, whatever the Auto box shows.
    if (std::optional<int32_t> level = ReadNumber(evEdit_, ExtensionPageModel::kLevelRange))
        controller_.SetEv(*level, 0);
}

void CTabExtension::OnEvAuto(wxCommandEvent&)
{
    const bool automatic = evAuto_->GetValue();
    // The level is sent together with the flag, so the edit must hold an acceptable number even
    // just to toggle Auto.
    std::optional<int32_t> level = ReadNumber(evEdit_, ExtensionPageModel::kLevelRange);
    if (!level) {
        evAuto_->SetValue(!automatic);  // nothing was sent: the box keeps its state
        return;
    }
    controller_.SetEv(*level, automatic ? 1 : 0);
    // Only a sent change re-evaluates the enabling.
    ApplyEnabling();
}

// The static callback gets the answer, and FilmStatusRelay passes it to ShowFilmStatus through the
// lambda attached in the constructor.
void CTabExtension::OnFilmStatusGet(wxCommandEvent&) { controller_.QueueGetFilmStatus(&FilmStatusRelay::OnFilmStatus); }

void CTabExtension::ShowFilmStatus(int32_t result)
{
    if (result == -1)
        return;  // the read failed; results are not shown, the text stays
    filmStatusText_->SetLabel(wxString::FromUTF8(ExtensionPageModel::FilmStatusText(result)));
}

void CTabExtension::OnLightIr(wxCommandEvent&) { controller_.QueueSetLightSource(1); }
void CTabExtension::OnLightWhite(wxCommandEvent&) { controller_.QueueSetLightSource(2); }

void CTabExtension::OnStartSet(wxCommandEvent&)
{
    // The first edit is read first. If it is refused, the second is not checked. If the first was
    // clamped and the second is refused, the first edit stays rewritten although nothing is sent.
    std::optional<int32_t> first = ReadNumber(startEditFirst_, ExtensionPageModel::kLevelRange);
    if (!first)
        return;
    std::optional<int32_t> second = ReadNumber(startEditSecond_, ExtensionPageModel::kLevelRange);
    if (!second)
        return;
    controller_.SetCaptureStart(*first, *second);
}
