#include "gui/common/BusyWait.h"

#include "gui/common/BoundedWait.h"

#include <wx/busyinfo.h>
#include <wx/eventfilter.h>
#include <wx/evtloop.h>
#include <wx/modalhook.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

namespace {

int g_depth = 0;  // GUI thread only

// The modal dialogs shown and not yet closed.
class OpenDialogs : public wxModalDialogHook {
public:
    int Count() const { return m_count; }

protected:
    int Enter(wxDialog*) override
    {
        ++m_count;
        return wxID_NONE;
    }
    void Exit(wxDialog*) override { --m_count; }

private:
    int m_count = 0;  // GUI thread only
};

OpenDialogs g_dialogs;

// Repeating timers (status reading, search, playback) would call into the digitizer or a
// page in the middle of the step waited for; their ticks are dropped meanwhile. A one-shot
// timer fires as usual: dropped, it would never come again.
class RepeatingTimerFilter : public wxEventFilter {
public:
    int FilterEvent(wxEvent& event) override
    {
        if (event.GetEventType() != wxEVT_TIMER)
            return Event_Skip;
        const auto& tick = static_cast<wxTimerEvent&>(event);
        return tick.GetTimer().IsOneShot() ? Event_Skip : Event_Ignore;
    }
};

// What the person sees while a wait runs, and the filter, for the wait's duration.
class Scope {
public:
    Scope(wxWindow* over, const wxString& text)
    {
        if (++g_depth == 1)
            wxEvtHandler::AddFilter(&m_filter);
        if (g_dialogs.Count() == 0)
            m_info = std::make_unique<wxBusyInfo>(text, over);
    }
    ~Scope()
    {
        m_info.reset();
        if (--g_depth == 0)
            wxEvtHandler::RemoveFilter(&m_filter);
    }

private:
    wxWindowDisabler m_disabled;
    wxBusyCursor m_cursor;
    RepeatingTimerFilter m_filter;
    std::unique_ptr<wxBusyInfo> m_info;
};

}  // namespace

void BusyWait::PaintingSleep(std::chrono::milliseconds pause)
{
    const auto end = std::chrono::steady_clock::now() + pause;
    for (;;) {
        wxEventLoopBase* loop = wxEventLoopBase::GetActive();
        if (loop && !loop->IsYielding())
            loop->YieldFor(wxEVT_CATEGORY_UI);
        const auto now = std::chrono::steady_clock::now();
        if (now >= end)
            return;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kSlice, end - now));
    }
}

void BusyWait::Run(wxWindow* over, const wxString& text, const std::function<void()>& work)
{
    Scope scope(over, text);
    std::atomic<bool> done{false};
    std::thread worker([&work, &done] {
        work();
        done = true;
    });
    while (!done)
        PaintingSleep(kSlice);
    worker.join();
}

bool BusyWait::Until(wxWindow* over, const wxString& text, const std::function<bool()>& done,
                     std::chrono::milliseconds limit, std::chrono::milliseconds interval)
{
    if (done())
        return true;
    Scope scope(over, text);
    return BoundedWait::Until(done, limit, interval, PaintingSleep);
}

bool BusyWait::Active()
{
    return g_depth > 0;
}

void BusyWait::WatchDialogs()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    g_dialogs.Register();
}
