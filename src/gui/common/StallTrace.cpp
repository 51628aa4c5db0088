/*
 * Keeps one global state shared by a 10 ms high-priority GLib timeout and the Begin/End pair.
 * Begin resets the gap clock, each beat inside a flow keeps the largest gap since the previous
 * beat, and End adds the final gap and logs the maximum. Nested flows only change the depth.
 */
#include "gui/common/StallTrace.h"

#include <wx/log.h>

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;

// GUI thread only.
struct State {
    bool installed = false;
    int depth = 0;
    const char* flow = nullptr;
    Clock::time_point lastBeat;
    Clock::duration longest{};
} g_state;

void NoteGap()
{
    const Clock::time_point now = Clock::now();
    g_state.longest = std::max(g_state.longest, now - g_state.lastBeat);
    g_state.lastBeat = now;
}

gboolean Beat(gpointer)
{
    // Beats outside a flow leave lastBeat stale; Begin resets it, so idle time between flows is
    // never counted.
    if (g_state.depth > 0)
        NoteGap();
    return G_SOURCE_CONTINUE;
}

}  // namespace

bool StallTrace::On()
{
    static const bool on = std::getenv("KADRIX_STALL_TRACE") != nullptr;
    return on;
}

void StallTrace::Install()
{
    if (!On() || g_state.installed)
        return;
    g_state.installed = true;
    // The main context is the one the toolkit's loop runs, in the main loop and while a
    // wait lets the toolkit paint.
    g_timeout_add_full(G_PRIORITY_HIGH, 10, Beat, nullptr, nullptr);
}

void StallTrace::Begin(const char* flow)
{
    if (!On() || g_state.depth++ > 0)
        return;
    g_state.flow = flow;
    g_state.lastBeat = Clock::now();
    g_state.longest = Clock::duration::zero();
}

void StallTrace::End()
{
    // An End without a Begin returns at depth 0 instead of taking the depth below zero.
    if (!On() || g_state.depth == 0 || --g_state.depth > 0)
        return;
    NoteGap();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(g_state.longest).count();
    wxLogStatus("StallTrace: %s: longest stall %ld ms", g_state.flow, static_cast<long>(ms));
}
