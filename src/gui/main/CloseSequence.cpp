/*
 * Run marks itself done before the first step, so any later or re-entrant call returns false and
 * runs no step.
 */
#include "gui/main/CloseSequence.h"

bool CloseSequence::Run(Steps& steps)
{
    if (m_done)
        return false;
    m_done = true;
    steps.EndPageRuns();
    steps.ClearPreviewControl();
    steps.CloseGraphAndWait();
    steps.TellPagesClosing();
    steps.SaveUnsavedPlan();
    steps.SaveSettings();
    steps.DestroyWindow();
    return true;
}
