// The characters a plan name may not hold, and the names that cannot become a plan
// folder. The plan name field refuses the eight characters whether typed or pasted.
#pragma once

#include "plan/CurrentPlan.h"

#include <wx/string.h>

class PlanNameFilter {
public:
    // Backslash, slash, colon, star, question mark, double quote, less-than, greater-than.
    static const wxString kExcluded;
    // The longest name whose frame files, also while they are written under a temporary
    // name, still fit a file name: the engine's own rule.
    static constexpr size_t kMaxNameBytes = CurrentPlan::kMaxPlanNameBytes;

    static bool IsExcluded(wxUniChar c);
    static wxString WithoutExcluded(const wxString& text);
    // Not empty, not "." or "..", no excluded character. The length is checked apart, so
    // that a name too long is refused with a message rather than a button that stays grey.
    static bool IsUsable(const wxString& name);
    static bool FitsFileNames(const wxString& name);
};
