// What the main window tells every page it holds. A page implements this next to its
// wxPanel base and is registered with the main window's PanelSwitcher together with its
// window; the main window calls these on the GUI thread only.
#pragma once

class IPanelEvents {
public:
    // The page has just been placed in the panel area and is about to be shown. Called on
    // every activation, so a page resets or reloads its controls here.
    virtual void OnPanelShown() = 0;
    // The main window is closing (close box or Exit); the capture graph is already closed.
    // Stop any work and wait for it; no question may be asked here.
    virtual void OnAppClosing() = 0;
    // The main window is about to close and the graph is still open: a page ends its run
    // here and leaves the digitizer in preview mode. No question may be asked here.
    virtual void EndRunBeforeClosing() {}
    // The digitizer was unplugged while this page was shown.
    virtual void OnDeviceRemoved() = 0;

protected:
    ~IPanelEvents() = default;
};
