// One still of the capture run, the unit of work of the capture worker. The pictures
// are never written again once the record is queued, so queued copies, the work record
// and the display record share them instead of copying 12 MB per still.
#pragma once

#include "capture/FrameInfo.h"
#include "capture/PendingAdjustment.h"

#include <wx/image.h>

#include <memory>

using SharedImage = std::shared_ptr<const wxImage>;

struct StillRecord {
    FrameInfo info;
    SharedImage still;           // the full still, turned upright
    SharedImage processedStill;  // the adjusted picture of the last type-0 still, or none
    // What still's and processedStill's pictures still owe (none: all done); the same
    // when they are the same picture. Read the pictures through the functions below.
    std::shared_ptr<PendingAdjustment> stillPending;
    std::shared_ptr<PendingAdjustment> pending;

    bool HasStill() const { return still && still->IsOk(); }
    void DropStill()
    {
        still.reset();
        processedStill.reset();
        stillPending.reset();
        pending.reset();
    }

    // The still with its adjustments done inside area, or everywhere; read no further.
    const wxImage& StillIn(const wxRect& area) const { return Settled(*still, &area); }
    const wxImage& WholeStill() const { return Settled(*still, nullptr); }
    // The picture the frame files are cut from (processedStill, else the still), likewise.
    const wxImage& SourceIn(const wxRect& area) const
    {
        return Settled(processedStill ? *processedStill : *still, &area);
    }

private:
    const wxImage& Settled(const wxImage& picture, const wxRect* area) const
    {
        PendingAdjustment* const owed =
            processedStill && &picture == processedStill.get() ? pending.get() : stillPending.get();
        if (owed)
            area ? owed->Cover(*area) : owed->CoverAll();
        return picture;
    }
};
