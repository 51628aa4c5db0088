/*
 * Checks plan names against the excluded characters; FitsFileNames counts UTF-8 bytes, so a name
 * in non-ASCII letters reaches the limit sooner than its character count suggests.
 */
#include "gui/plan/PlanNameFilter.h"

const wxString PlanNameFilter::kExcluded = "\\/:*?\"<>";

bool PlanNameFilter::IsExcluded(wxUniChar c)
{
    return kExcluded.Find(c) != wxNOT_FOUND;
}

wxString PlanNameFilter::WithoutExcluded(const wxString& text)
{
    wxString kept;
    for (wxUniChar c : text) {
        if (!IsExcluded(c))
            kept += c;
    }
    return kept;
}

bool PlanNameFilter::FitsFileNames(const wxString& name)
{
    return name.utf8_string().size() <= kMaxNameBytes;
}

bool PlanNameFilter::IsUsable(const wxString& name)
{
    // "." and ".." would put the plan into the export folder or above it.
    if (name.empty() || name == "." || name == "..")
        return false;
    // Equal only when filtering removed nothing, that is, no excluded character is present.
    return WithoutExcluded(name) == name;
}
