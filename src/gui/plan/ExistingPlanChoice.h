// Creating a plan under the name of a plan that already exists: the person is asked first,
// since writing a new plan file would lose the old one's counters, frame rate and movie
// format. Continuing loads the old plan; starting anew writes a fresh plan file. Frame files
// stay where they are either way.
#pragma once

#include <wx/string.h>

class ExistingPlanChoice {
public:
    enum class Answer { Continue, StartAnew, Cancel };
    enum class Step { CreatePlan, ContinuePlan, Stay };

    // True when the plan folder already holds a plan file.
    static bool MustAsk(const wxString& planFolder);
    static Step After(Answer answer);
};
