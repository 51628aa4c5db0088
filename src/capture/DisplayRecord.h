// The pictures the panels show: the last preview (or still) with its information record,
// published as a whole under the preview lock. The frame intake publishes, the capture
// worker overwrites it with each processed still, the panels read a snapshot.
#pragma once

#include "capture/FrameInfo.h"
#include "capture/StillRecord.h"

#include <atomic>
#include <mutex>

#include <wx/gdicmn.h>

class DisplayRecord {
public:
    struct Snapshot {
        FrameInfo info;
        SharedImage raw;
        SharedImage alt;  // always published empty
        SharedImage processed;
        int count = 0;
    };

    // A preview frame: raw and processed pictures, count + 1. They are shown at the size
    // given: scaled here when a window shows them, else left to the first Take() that
    // wants them (a run without a window looks at none).
    void PublishPreview(SharedImage raw, SharedImage processed, const FrameInfo& info, wxSize shown);
    // A window paints the pictures: previews are scaled as they arrive, on the intake's
    // thread, never in a paint.
    void ScaleOnArrival(bool scale);
    // A still shown as the raw picture, count + 1; the processed picture stays. pending:
    // what the still owes (its pixels, its adjustments), done by Take() before anyone sees it.
    void PublishStill(SharedImage still, const FrameInfo& info,
                      std::shared_ptr<PendingAdjustment> pending = nullptr);
    // The capture worker's copy of its work record; count := 0.
    void ReplaceFrom(const StillRecord& record);
    // Everything empty, information zeroed, count 0 (capture start, device removed).
    void Reset();

    // The pictures as shown; takes the scaling a preview still owes and keeps its result.
    Snapshot Take() const;
    FrameInfo Info() const;
    int Count() const;
    void ZeroCount();

private:
    static wxSize Owed(const SharedImage& picture, wxSize shown);
    static void ScaleOwed(SharedImage& picture, wxSize size);

    mutable std::mutex previewLock;
    // mutable: Take() replaces a preview's pictures by their scaled copies once made.
    mutable Snapshot record;
    // The size record.raw and record.processed are still to be scaled to (preview frames);
    // empty when nothing is owed. A still published over a preview owes for processed only.
    mutable wxSize rawScale, processedScale;
    std::atomic<bool> scaleOnArrival{false};
    // What record.raw and record.processed are still owed.
    std::shared_ptr<PendingAdjustment> rawPending;
    std::shared_ptr<PendingAdjustment> processedPending;
};
