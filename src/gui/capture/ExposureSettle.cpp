/*
 * Each pass restarts the quiet period on any change, or while a search is pending or nothing was
 * sent; quiet past kSettle asks one search.
 */
#include "gui/capture/ExposureSettle.h"

ExposureSettle::Action ExposureSettle::Pass(bool searchPending, int changes, Clock::time_point now)
{
    Action action;
    if (searchPending || !sent)
        since = now;
    if (searchPending)
        return action;
    if (changes > 0) {
        action.send = true;
        sent = true;
        since = now;
    } else if (sent && now - since > kSettle) {
        action.requestSearch = true;
        sent = false;
    }
    return action;
}
