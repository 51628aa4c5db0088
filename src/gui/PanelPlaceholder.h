// A page that holds a slot until its real page is built: a centred title and, when
// given a slot, a "Next" button that shows that slot. It takes part in the page events
// like any page and does nothing with them.
#pragma once

#include "gui/IPanelEvents.h"

#include <wx/panel.h>

class PanelPlaceholder : public wxPanel, public IPanelEvents {
public:
    // nextSlot: the slot "Next" leads to; no button when it is -1.
    PanelPlaceholder(wxWindow* parent, const wxString& title, int nextSlot = -1);

    void OnPanelShown() override {}
    void OnAppClosing() override {}
    void OnDeviceRemoved() override {}
};
