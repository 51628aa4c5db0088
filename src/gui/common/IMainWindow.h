// What a page, or a flow a page runs, may ask of the main window. The main window hands
// itself to each page when it makes it, so a page never needs the window's class.
#pragma once

class LenscoreEventSink;
class wxString;

class IMainWindow {
public:
    // The slots of the pages.
    static constexpr int kMovie = 1;
    static constexpr int kFilmCapture = 2;
    static constexpr int kPlan = 5;

    // Shows the page of a slot; false, and nothing changes, for an empty slot.
    virtual bool ShowPanel(int slot) = 0;
    // Shows the plan label and the film capture page (a plan was started or continued).
    virtual void EnterCapturePanel() = 0;
    // The plan name above the pages; empty while the plan page is shown.
    virtual void SetPlanLabel(const wxString& text) = 0;
    // The film capture page takes Exit out of use while a capture runs.
    virtual void EnableExit(bool enable) = 0;
    // A page that runs a loop of its own holds the window open meanwhile (see CloseHold).
    virtual void HoldClose() = 0;
    virtual void ReleaseClose() = 0;
    // A close arrived while a hold was held: the page's loop should end.
    virtual bool CloseWaiting() const = 0;
    // Asks the window to close, in its fixed order.
    virtual void RequestClose() = 0;
    // The window that hears the digitizer's notifications (its removal above all).
    virtual LenscoreEventSink* DigitizerSink() = 0;

protected:
    ~IMainWindow() = default;
};
