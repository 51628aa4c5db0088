/*
 * Looks only at the current mode's fields; the fields of the other mode never affect the answer.
 */
#include "gui/plan/StartButtonRule.h"

#include "gui/plan/PlanNameFilter.h"

#include <wx/filefn.h>

bool StartButtonRule::Allows(const Fields& fields)
{
    if (fields.createMode)
        return PlanNameFilter::IsUsable(fields.planName) && !fields.exportFolder.empty() &&
               wxDirExists(fields.exportFolder);
    return !fields.planFile.empty() && wxFileExists(fields.planFile);
}
