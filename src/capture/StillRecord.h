// One still of the capture run, the unit of work of the capture worker. The pictures
// are never written again once the record is queued, so queued copies, the work record
// and the display record share them instead of copying 12 MB per still.
#pragma once

#include "capture/FrameInfo.h"

#include <wx/image.h>

#include <memory>

using SharedImage = std::shared_ptr<const wxImage>;

struct StillRecord {
    FrameInfo info;
    SharedImage still;           // the full still, turned upright
    SharedImage processedStill;  // the adjusted picture of the last type-0 still, or none

    bool HasStill() const { return still && still->IsOk(); }
    void DropStill()
    {
        still.reset();
        processedStill.reset();
    }
};
