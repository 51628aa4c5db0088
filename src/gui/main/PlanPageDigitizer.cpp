/*
 * Decides the digitizer steps before the plan page: none when offline, unbound or already open
 * with the main window as sink, else reopen.
 */
#include "gui/main/PlanPageDigitizer.h"

PlanPageDigitizer::Steps PlanPageDigitizer::Decide(const State& state)
{
    Steps steps;
    if (state.offline || !state.bound || (state.graphOpen && state.sinkIsMainWindow))
        return steps;
    steps.close = state.graphOpen;
    steps.open = true;
    steps.enableValue2001 = state.fromFilmCapture && state.firmware > kFirmwareBackValue2001;
    return steps;
}
