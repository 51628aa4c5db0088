// The library's service dialog "Properties": the tabs "Standard" and "Extension" over
// the open device, and the public-properties page built beside them without a tab.
// "OK" keeps every change; "Cancel" (also Escape and the close box) first sets the
// standard and public pages back to the values read when the graph was built.
#pragma once

#include "ILenscore.h"

#include <wx/dialog.h>

class wxNotebook;
class CTabExtension;
class CTabPublicPropertis;
class CTabStandard;

class CPropertyTabs : public wxDialog {
public:
    // The dialog keeps its own copy of the cache: the program may rebuild its cache, or
    // a removal may close the graph, while the dialog is open.
    CPropertyTabs(wxWindow* parent, ILenscore& controller, const PropertyCache& cache, int32_t deviceKind);

    wxNotebook* Tabs() const { return tabs_; }
    CTabStandard* StandardPage() const { return standard_; }
    CTabExtension* ExtensionPage() const { return extension_; }
    CTabPublicPropertis* PublicPage() const { return public_; }

private:
    void OnOk(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);

    const PropertyCache cache_;
    wxNotebook* tabs_ = nullptr;
    CTabStandard* standard_ = nullptr;
    CTabExtension* extension_ = nullptr;
    CTabPublicPropertis* public_ = nullptr;  // hidden, no tab
};
