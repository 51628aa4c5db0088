/*
 * Keeps a fixed array of page slots, each a window with its event facet, and one shown index. Show
 * moves a slot's page into the sizer area, while ForEach and DeviceRemoved pass events on to the
 * pages.
 */
#include "gui/main/PanelSwitcher.h"

#include "gui/common/IPanelEvents.h"

#include <wx/sizer.h>
#include <wx/window.h>

bool PanelSwitcher::Place(int slot, wxWindow* panel, IPanelEvents* events)
{
    if (slot < 0 || slot >= kSlots)
        return false;
    // Placing into an occupied slot overwrites it; the earlier window is left as it was.
    m_slots[slot] = {panel, events};
    if (panel)
        panel->Hide();
    return true;
}

bool PanelSwitcher::CanShow(int slot) const
{
    return m_area && slot >= 0 && slot < kSlots && m_slots[slot].panel && m_slots[slot].events;
}

bool PanelSwitcher::Show(int slot)
{
    if (!CanShow(slot))
        return false;
    for (wxSizerItem* item : m_area->GetChildren()) {
        if (wxWindow* window = item->GetWindow())
            window->Hide();
    }
    // The area holds only the shown page, so detaching item 0 takes out the previous page without
    // destroying it.
    if (!m_area->IsEmpty())
        m_area->Detach(0);

    m_shown = slot;
    const Slot& page = m_slots[slot];
    m_area->Add(page.panel, wxSizerFlags(1).Expand().Border(wxALL, page.panel->FromDIP(5)));
    // Laid out while visible so the page learns its size before it fills its controls.
    page.panel->Show();
    m_area->Layout();
    // Hidden again before OnPanelShown, so the page fills its controls out of sight and then
    // appears once.
    page.panel->Hide();
    page.events->OnPanelShown();
    page.panel->Show();
    return true;
}

IPanelEvents* PanelSwitcher::ShownEvents() const
{
    return m_shown >= 0 && m_shown < kSlots ? m_slots[m_shown].events : nullptr;
}

void PanelSwitcher::ForEach(const std::function<void(IPanelEvents&)>& call) const
{
    for (const Slot& slot : m_slots) {
        if (slot.events)
            call(*slot.events);
    }
}

void PanelSwitcher::DeviceRemoved() const
{
    if (IPanelEvents* events = ShownEvents())
        events->OnDeviceRemoved();
}
