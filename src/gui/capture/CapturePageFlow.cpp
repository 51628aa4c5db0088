/*
 * Keeps four flags that the page sets and reads while a run ends or the page is left; the
 * predicates combine them with the caller's state.
 */
#include "gui/capture/CapturePageFlow.h"

void CapturePageFlow::RunStarted()
{
    jamTold = false;
    stopped = false;
}

bool CapturePageFlow::TellJam(bool runGoing)
{
    if (!runGoing || jamTold || stopped)
        return false;
    jamTold = true;
    return true;
}

bool CapturePageFlow::ReopenAfterRun(bool graphClosedByRun, bool pageShown) const
{
    return graphClosedByRun && pageShown && !stopped && !leaving && !opening;
}

bool CapturePageFlow::MayReconnect(bool previewLost, bool runGoing, bool pageShown) const
{
    return previewLost && !runGoing && pageShown && !leaving && !opening;
}
