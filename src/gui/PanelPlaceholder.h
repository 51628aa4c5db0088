// A page that holds a slot until its real page is built: a centred title and nothing
// else. It takes part in the page events like any page and does nothing with them.
#pragma once

#include "gui/IPanelEvents.h"

#include <wx/panel.h>

class PanelPlaceholder : public wxPanel, public IPanelEvents {
public:
    PanelPlaceholder(wxWindow* parent, const wxString& title);

    void OnPanelShown() override {}
    void OnAppClosing() override {}
    void OnDeviceRemoved() override {}
};
