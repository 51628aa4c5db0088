// The property page of a generic camera (device kind 1): the Linux stand-in for the
// capture filter's own property pages. It shows the standard controls the device
// reports now (exposure, zoom, focus, iris, gain through V4L2), each a slider that
// acts when released. "Default" moves every control to the device's default;
// "Cancel" sets back the values read when the page opened.
#pragma once

#include <wx/dialog.h>

#include <cstdint>
#include <vector>

class CameraPropertiesBase;
class wxSlider;
class wxStaticText;

class CFilterPropertyPage : public wxDialog {
public:
    CFilterPropertyPage(wxWindow* parent, CameraPropertiesBase& properties, const wxString& deviceName);

    // The controls shown, by standard property index (tests).
    std::vector<int> ShownProperties() const;

private:
    struct Row {
        int index;
        wxSlider* slider;
        wxStaticText* value;
        int32_t opening;       // read when the page opened
        int32_t defaultValue;
        int32_t applied;       // last value set (or read)
    };

    void OnRelease(Row& row);
    void MoveTo(Row& row, int32_t value);
    void OnDefault(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);

    CameraPropertiesBase& properties_;
    std::vector<Row> rows_;
};
