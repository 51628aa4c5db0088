/*
 * Returns the dialog to open. The general conditions are checked first, then the kind: kind 1
 * needs the device, and every other kind needs the cache.
 */
#include "ServiceDialogChoice.h"

ServiceDialog ChooseServiceDialog(const ServiceDialogState& state)
{
    if (!state.guiThread || state.alreadyOpen || state.graphState == 0 || !state.notifySet)
        return ServiceDialog::None;
    if (state.deviceKind == 1)
        return state.deviceOpen ? ServiceDialog::FilterPage : ServiceDialog::None;
    return state.cacheSet ? ServiceDialog::PropertyTabs : ServiceDialog::None;
}
