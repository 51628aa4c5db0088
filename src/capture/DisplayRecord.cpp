#include "capture/DisplayRecord.h"

void DisplayRecord::PublishPreview(SharedImage raw, SharedImage processed, const FrameInfo& info)
{
    std::lock_guard<std::mutex> hold(previewLock);
    record.raw = std::move(raw);
    record.alt.reset();
    record.processed = std::move(processed);
    record.info = info;
    ++record.count;
    rawPending.reset();
    processedPending.reset();
}

void DisplayRecord::PublishStill(SharedImage still, const FrameInfo& info, std::shared_ptr<PendingAdjustment> pending)
{
    std::lock_guard<std::mutex> hold(previewLock);
    record.raw = std::move(still);
    rawPending = std::move(pending);
    record.info = info;
    ++record.count;
}

void DisplayRecord::ReplaceFrom(const StillRecord& work)
{
    std::lock_guard<std::mutex> hold(previewLock);
    record.info = work.info;
    record.raw = work.still;
    record.alt.reset();
    record.processed = work.processedStill;
    record.count = 0;
    processedPending = work.pending;
    rawPending = work.still == work.processedStill ? work.pending : work.stillPending;
}

void DisplayRecord::Reset()
{
    Snapshot empty;
    std::lock_guard<std::mutex> hold(previewLock);
    std::swap(record, empty);
    rawPending.reset();
    processedPending.reset();
}

DisplayRecord::Snapshot DisplayRecord::Take() const
{
    std::shared_ptr<PendingAdjustment> owed[2];
    Snapshot snapshot;
    {
        std::lock_guard<std::mutex> hold(previewLock);
        snapshot = record;
        owed[0] = rawPending;
        owed[1] = processedPending;
    }
    // Outside the preview lock: the frame intake must not wait for this.
    for (const auto& pending : owed)
        if (pending)
            pending->CoverAll();
    return snapshot;
}

FrameInfo DisplayRecord::Info() const
{
    std::lock_guard<std::mutex> hold(previewLock);
    return record.info;
}

int DisplayRecord::Count() const
{
    std::lock_guard<std::mutex> hold(previewLock);
    return record.count;
}

void DisplayRecord::ZeroCount()
{
    std::lock_guard<std::mutex> hold(previewLock);
    record.count = 0;
}
