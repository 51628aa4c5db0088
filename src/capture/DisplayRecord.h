// The pictures the panels show: the last preview (or still) with its information record,
// published as a whole under the preview lock. The frame intake publishes, the capture
// worker overwrites it with each processed still, the panels read a snapshot.
#pragma once

#include "capture/FrameInfo.h"
#include "capture/StillRecord.h"

#include <mutex>

class DisplayRecord {
public:
    struct Snapshot {
        FrameInfo info;
        SharedImage raw;
        SharedImage alt;  // always published empty
        SharedImage processed;
        int count = 0;
    };

    // A preview frame: raw and processed pictures, count + 1.
    void PublishPreview(SharedImage raw, SharedImage processed, const FrameInfo& info);
    // A still shown as the raw picture, count + 1; the processed picture stays. pending:
    // what the still owes (its pixels, its adjustments), done by Take() before anyone sees it.
    void PublishStill(SharedImage still, const FrameInfo& info,
                      std::shared_ptr<PendingAdjustment> pending = nullptr);
    // The capture worker's copy of its work record; count := 0.
    void ReplaceFrom(const StillRecord& record);
    // Everything empty, information zeroed, count 0 (capture start, device removed).
    void Reset();

    Snapshot Take() const;
    FrameInfo Info() const;
    int Count() const;
    void ZeroCount();

private:
    mutable std::mutex previewLock;
    Snapshot record;
    // What record.raw and record.processed are still owed.
    std::shared_ptr<PendingAdjustment> rawPending;
    std::shared_ptr<PendingAdjustment> processedPending;
};
