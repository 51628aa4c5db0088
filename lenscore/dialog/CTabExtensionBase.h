// Layout of the service dialog's "Extension" page: the digitizer's private commands by
// hand (firmware version, exposure time, motor state, film moves, EV, film status,
// light source, capture start). Each wired event goes to one virtual handler;
// CTabExtension gives them their meaning.
#pragma once

#include <wx/panel.h>

class wxButton;
class wxCheckBox;
class wxStaticText;
class wxTextCtrl;

class CTabExtensionBase : public wxPanel {
public:
    explicit CTabExtensionBase(wxWindow* parent);

protected:
    virtual void OnExposureSet(wxCommandEvent&) {}
    virtual void OnCheckStatus(wxCommandEvent&) {}
    virtual void OnPreviewFrame(wxCommandEvent&) {}
    virtual void OnNextFrame(wxCommandEvent&) {}
    virtual void OnFramePosition0(wxCommandEvent&) {}
    virtual void OnPreviewStep(wxCommandEvent&) {}
    virtual void OnNextStep(wxCommandEvent&) {}
    virtual void OnEvSet(wxCommandEvent&) {}
    virtual void OnEvAuto(wxCommandEvent&) {}
    virtual void OnFilmStatusGet(wxCommandEvent&) {}
    virtual void OnLightIr(wxCommandEvent&) {}
    virtual void OnLightWhite(wxCommandEvent&) {}
    virtual void OnStartSet(wxCommandEvent&) {}

    wxStaticText* firmwareText_ = nullptr;
    wxTextCtrl* exposureEdit_ = nullptr;
    wxButton* exposureSet_ = nullptr;
    wxStaticText* motorText_ = nullptr;
    wxCheckBox* checkStatus_ = nullptr;
    wxButton* previewFrame_ = nullptr;
    wxButton* nextFrame_ = nullptr;
    wxButton* framePosition0_ = nullptr;
    wxButton* previewStep_ = nullptr;
    wxButton* nextStep_ = nullptr;
    wxTextCtrl* evEdit_ = nullptr;
    wxButton* evSet_ = nullptr;
    wxCheckBox* evAuto_ = nullptr;
    wxStaticText* filmStatusText_ = nullptr;
    wxButton* filmStatusGet_ = nullptr;
    wxButton* lightIr_ = nullptr;
    wxButton* lightWhite_ = nullptr;
    wxTextCtrl* startEditFirst_ = nullptr;
    wxTextCtrl* startEditSecond_ = nullptr;
    wxButton* startSet_ = nullptr;
};
