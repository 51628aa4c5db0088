#include "capture/DisplayRecord.h"

void DisplayRecord::PublishPreview(SharedImage raw, SharedImage processed, const FrameInfo& info)
{
    std::lock_guard<std::mutex> hold(previewLock);
    record.raw = std::move(raw);
    record.alt.reset();
    record.processed = std::move(processed);
    record.info = info;
    ++record.count;
}

void DisplayRecord::PublishStill(SharedImage still, const FrameInfo& info)
{
    std::lock_guard<std::mutex> hold(previewLock);
    record.raw = std::move(still);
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
}

void DisplayRecord::Reset()
{
    Snapshot empty;
    std::lock_guard<std::mutex> hold(previewLock);
    std::swap(record, empty);
}

DisplayRecord::Snapshot DisplayRecord::Take() const
{
    std::lock_guard<std::mutex> hold(previewLock);
    return record;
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
