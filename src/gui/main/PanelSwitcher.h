// The main window's seven page slots and the one page shown in its panel area.
//
// Slots (fixed by the main window): 0 none, 1 movie page, 2 film capture page, 3 and 4
// none, 5 plan page, 6 none. Pages are registered once with Place(); Show() swaps the
// shown page. Pages reach it through MainDialog::ShowPanel, never directly.
#pragma once

#include <array>
#include <functional>

class IPanelEvents;
class wxSizer;
class wxWindow;

class PanelSwitcher {
public:
    static constexpr int kSlots = 7;
    static constexpr int kNone = -1;
    static constexpr int kMovie = 1;
    static constexpr int kFilmCapture = 2;
    static constexpr int kPlan = 5;

    // The area may be null (nothing can be shown then).
    explicit PanelSwitcher(wxSizer* area) : m_area(area) {}

    // Registers a page in a slot and hides its window; false for a slot outside 0-6.
    bool Place(int slot, wxWindow* panel, IPanelEvents* events);
    // Shows the page of a slot: the page shown until now is hidden and detached, the new
    // one is added (proportion 1, expanding, border 5), laid out, told OnPanelShown and
    // shown. False, and nothing changes, for a slot outside 0-6, an empty slot or no area.
    bool Show(int slot);

    int Shown() const { return m_shown; }  // kNone before the first page is shown
    bool CanShow(int slot) const;
    // The shown page's facet, null when none is shown.
    IPanelEvents* ShownEvents() const;
    // Every registered page in slot order 0 to 6.
    void ForEach(const std::function<void(IPanelEvents&)>& call) const;
    // The digitizer went away: only the shown page hears of it.
    void DeviceRemoved() const;

private:
    struct Slot {
        wxWindow* panel = nullptr;
        IPanelEvents* events = nullptr;
    };

    wxSizer* m_area;
    std::array<Slot, kSlots> m_slots{};
    int m_shown = kNone;
};
