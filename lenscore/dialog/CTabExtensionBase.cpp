/*
 * Lays out the Extension page as a column of titled groups, most holding one row of controls. Film
 * Transport has a second row of step buttons, and the top row places Firmware and Exposure side by
 * side. Each group is a static box whose controls are children of the box itself. Every button and
 * check box is bound to a lambda that calls a virtual handler. Because the call happens at event
 * time, after construction is finished, the derived page's overrides receive the events. The base
 * handlers do nothing.
 */
#include "CTabExtensionBase.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

// One titled group; its controls are children of the box.
wxStaticBoxSizer* Group(wxWindow* page, const wxString& title, wxBoxSizer*& row)
{
    // row is an output parameter overwritten on each call, so a group's controls must be added to
    // row before the next Group call.
    auto* group = new wxStaticBoxSizer(wxVERTICAL, page, title);
    row = new wxBoxSizer(wxHORIZONTAL);
    group->Add(row, wxSizerFlags().Expand().Border(wxALL, page->FromDIP(4)));
    return group;
}

void AddToRow(wxBoxSizer* row, wxWindow* control, int proportion = 0)
{
    // Proportion 0 keeps the control's own width, while 1 lets it take the row's spare space. The
    // 6-pixel right gap is scaled for the control's DPI.
    row->Add(control, wxSizerFlags(proportion).CenterVertical().Border(wxRIGHT, control->FromDIP(6)));
}

}  // namespace

CTabExtensionBase::CTabExtensionBase(wxWindow* parent) : wxPanel(parent, wxID_ANY)
{
    SetBackgroundColour(*wxWHITE);
    // Edits are 90 DIP wide and keep their default height.
    const wxSize editSize = FromDIP(wxSize(90, -1));
    // Shared by every group: the left, right and top borders give the 8-DIP gaps between groups.
    // The spacer at the end supplies the gap below the last group.
    const wxSizerFlags groupFlags = wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT | wxTOP, FromDIP(8));
    auto* page = new wxBoxSizer(wxVERTICAL);
    wxBoxSizer* row = nullptr;

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    wxStaticBoxSizer* firmware = Group(this, _("Firmware Version"), row);
    firmwareText_ = new wxStaticText(firmware->GetStaticBox(), wxID_ANY, wxString());
    AddToRow(row, firmwareText_, 1);
    // Firmware takes proportion 1 and Exposure proportion 2, so Exposure gets twice the spare
    // width.
    top->Add(firmware, wxSizerFlags(1).Expand().Border(wxRIGHT, FromDIP(8)));
    wxStaticBoxSizer* exposure = Group(this, _("Exposure Time"), row);
    exposureEdit_ = new wxTextCtrl(exposure->GetStaticBox(), wxID_ANY, wxString(), wxDefaultPosition, editSize);
    exposureSet_ = new wxButton(exposure->GetStaticBox(), wxID_ANY, _("Set"));
    AddToRow(row, exposureEdit_);
    AddToRow(row, exposureSet_);
    top->Add(exposure, wxSizerFlags(2).Expand());
    page->Add(top, groupFlags);

    wxStaticBoxSizer* motor = Group(this, _("Motor"), row);
    motorText_ = new wxStaticText(motor->GetStaticBox(), wxID_ANY, wxString(), wxDefaultPosition,
                                  FromDIP(wxSize(90, -1)));
    checkStatus_ = new wxCheckBox(motor->GetStaticBox(), wxID_ANY, _("Check Status"));
    AddToRow(row, motorText_);
    AddToRow(row, checkStatus_);
    page->Add(motor, groupFlags);

    wxStaticBoxSizer* transport = Group(this, _("Film Transport"), row);
    // Both transport rows use the same static box as their controls' parent.
    wxWindow* box = transport->GetStaticBox();
    previewFrame_ = new wxButton(box, wxID_ANY, _("Preview Frame"));
    nextFrame_ = new wxButton(box, wxID_ANY, _("Next Frame"));
    framePosition0_ = new wxButton(box, wxID_ANY, _("Frame Position 0"));
    AddToRow(row, previewFrame_);
    AddToRow(row, nextFrame_);
    AddToRow(row, framePosition0_);
    auto* steps = new wxBoxSizer(wxHORIZONTAL);
    previewStep_ = new wxButton(box, wxID_ANY, _("Preview Step"));
    nextStep_ = new wxButton(box, wxID_ANY, _("Next Step"));
    AddToRow(steps, previewStep_);
    AddToRow(steps, nextStep_);
    // The step buttons form a second row under the frame buttons, added straight to the group's
    // sizer.
    transport->Add(steps, wxSizerFlags().Expand().Border(wxALL, FromDIP(4)));
    page->Add(transport, groupFlags);

    wxStaticBoxSizer* ev = Group(this, _("EV"), row);
    evEdit_ = new wxTextCtrl(ev->GetStaticBox(), wxID_ANY, wxString(), wxDefaultPosition, editSize);
    evSet_ = new wxButton(ev->GetStaticBox(), wxID_ANY, _("Set"));
    evAuto_ = new wxCheckBox(ev->GetStaticBox(), wxID_ANY, _("Auto"));
    AddToRow(row, evEdit_);
    AddToRow(row, evSet_);
    AddToRow(row, evAuto_);
    page->Add(ev, groupFlags);

    wxStaticBoxSizer* film = Group(this, _("Detect Film"), row);
    filmStatusText_ = new wxStaticText(film->GetStaticBox(), wxID_ANY, wxString(), wxDefaultPosition,
                                       FromDIP(wxSize(260, -1)));
    filmStatusGet_ = new wxButton(film->GetStaticBox(), wxID_ANY, _("Get"));
    // The film-status text starts 260 DIP wide and can stretch over the spare width of its row.
    AddToRow(row, filmStatusText_, 1);
    AddToRow(row, filmStatusGet_);
    page->Add(film, groupFlags);

    wxStaticBoxSizer* light = Group(this, _("Light Source"), row);
    lightIr_ = new wxButton(light->GetStaticBox(), wxID_ANY, _("IR"));
    lightWhite_ = new wxButton(light->GetStaticBox(), wxID_ANY, _("White Light Table"));
    AddToRow(row, lightIr_);
    AddToRow(row, lightWhite_);
    page->Add(light, groupFlags);

    wxStaticBoxSizer* start = Group(this, _("Start Capture"), row);
    startEditFirst_ = new wxTextCtrl(start->GetStaticBox(), wxID_ANY, wxString(), wxDefaultPosition, editSize);
    startEditSecond_ = new wxTextCtrl(start->GetStaticBox(), wxID_ANY, wxString(), wxDefaultPosition, editSize);
    startSet_ = new wxButton(start->GetStaticBox(), wxID_ANY, _("Set"));
    AddToRow(row, startEditFirst_);
    AddToRow(row, startEditSecond_);
    AddToRow(row, startSet_);
    page->Add(start, groupFlags);
    page->AddSpacer(FromDIP(8));
    SetSizer(page);

    // Binding in the base constructor works with overrides because each lambda calls the virtual
    // only when the event arrives.
    exposureSet_->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { OnExposureSet(e); });
    checkStatus_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) { OnCheckStatus(e); });
    previewFrame_->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { OnPreviewFrame(e); });
    nextFrame_->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { OnNextFrame(e); });
    framePosition0_->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { OnFramePosition0(e); });
    previewStep_->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { OnPreviewStep(e); });
    nextStep_->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { OnNextStep(e); });
    evSet_->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { OnEvSet(e); });
    evAuto_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) { OnEvAuto(e); });
    filmStatusGet_->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { OnFilmStatusGet(e); });
    lightIr_->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { OnLightIr(e); });
    lightWhite_->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { OnLightWhite(e); });
    startSet_->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { OnStartSet(e); });
}
