// Layout of the service dialog's public-properties page: the "Gain" slider with its
// value text and the "Exposure Time" list. The dialog builds it but gives it no tab.
#pragma once

#include <wx/panel.h>

class wxChoice;
class wxSlider;
class wxStaticText;

class CTabPublicPropertisBase : public wxPanel {
public:
    explicit CTabPublicPropertisBase(wxWindow* parent);

protected:
    virtual void OnGainTrack() {}
    virtual void OnGainRelease() {}
    virtual void OnExposureList(wxCommandEvent&) {}

    wxSlider* gainSlider_ = nullptr;
    wxStaticText* gainValue_ = nullptr;
    wxChoice* exposureList_ = nullptr;
};
