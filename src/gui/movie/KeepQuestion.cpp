/*
 * Maps the keep-frames answer to what happens around the combine, and builds the question's text
 * with the frames' size.
 */
#include "gui/movie/KeepQuestion.h"

#include <wx/intl.h>

KeepQuestion::Outcome KeepQuestion::After(Answer answer, int combineNoDel)
{
    Outcome outcome;
    if (answer == Answer::kCancel)
        return outcome;
    outcome.combine = true;
    // A CombineNoDel of 1 still combines but touches neither frames nor plan file; any other
    // value, 0 included, allows both.
    const bool touchPlan = combineNoDel != 1;
    outcome.deleteFrames = touchPlan && answer == Answer::kNo;
    outcome.savePlan = touchPlan;
    return outcome;
}

wxString KeepQuestion::SizeText(uint64_t bytes)
{
    // Example: 1.5 × 2^30 bytes gives "1.50GB"; exactly 2^30 is not above 1 and shows "1024.00MB".
    const double gigabytes = static_cast<double>(bytes) / static_cast<double>(1ull << 30);
    if (gigabytes > 1.0)
        return wxString::Format("%.2fGB", gigabytes);
    return wxString::Format("%.2fMB", static_cast<double>(bytes) / static_cast<double>(1ull << 20));
}

wxString KeepQuestion::Text(const wxString& planFolder, uint64_t frameBytes)
{
    return _("The Video will be created. Do you wish to keep the individual image files?\nThey are stored in the "
             "directory ") +
           planFolder + _("\nThey are currently using ") + SizeText(frameBytes) + _(" of hard disk space.");
}
