// What a capture run dropped on its way (stills whose hole was not found or off position,
// film frames the digitizer lost), counted from the run's start, and the reason a
// run that saved nothing from a loaded reel gives instead of "end of film".
#pragma once

#include <string>

struct CaptureDrops {
    int notFound = 0;
    int offPosition = 0;
    int lostExposures = 0;

    static CaptureDrops Now();
    CaptureDrops Since(const CaptureDrops& start) const;
    std::string NothingSavedReason() const;
};
