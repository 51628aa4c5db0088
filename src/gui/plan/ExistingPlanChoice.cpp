/*
 * Asks before reusing a plan folder: a plan file in the folder means the person must choose, and
 * each answer maps to one next step.
 */
#include "gui/plan/ExistingPlanChoice.h"

#include "plan/CurrentPlan.h"

#include <wx/filename.h>

bool ExistingPlanChoice::MustAsk(const wxString& planFolder)
{
    return wxFileName::FileExists(CurrentPlan::PlanFileIn(planFolder));
}

ExistingPlanChoice::Step ExistingPlanChoice::After(Answer answer)
{
    switch (answer) {
    case Answer::Continue:
        return Step::ContinuePlan;
    case Answer::StartAnew:
        return Step::CreatePlan;
    case Answer::Cancel:
        break;
    }
    // Cancel, and any value outside the enum, keeps the person on the page.
    return Step::Stay;
}
