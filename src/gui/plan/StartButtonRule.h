// When "Start Your Plan" may be pressed: in create mode with a usable plan name and an
// export folder that exists, in continue mode with a plan file that exists; never while
// film cleaning runs. Asks the file system each time, so a folder removed after it was
// chosen disables the button again.
#pragma once

#include <wx/string.h>

class StartButtonRule {
public:
    struct Fields {
        bool createMode = true;
        wxString planName;
        wxString exportFolder;
        wxString planFile;
    };

    static bool Allows(const Fields& fields);
};
