/*
 * Maps the answer to a step; a run that has already ended overrides either answer.
 */
#include "gui/capture/AbortAnswer.h"

AbortAnswer::Step AbortAnswer::After(bool yes, bool runGoing)
{
    if (!runGoing)
        return Step::RunEnded;
    return yes ? Step::StopRun : Step::KeepRunning;
}
