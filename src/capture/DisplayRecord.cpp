/*
 * Holds the last published pictures behind one mutex. PublishPreview, PublishStill and ReplaceFrom
 * replace them, and Take copies them out. Take also does the work a picture still owes, its
 * scaling to the shown size and a pending CoverAll, outside the lock. It writes a scaled result
 * back only while that same picture is still published.
 */
#include "capture/DisplayRecord.h"

void DisplayRecord::PublishPreview(SharedImage raw, SharedImage processed, const FrameInfo& info, wxSize shown)
{
    // Owed is the shown size only when it differs from the picture's size. Example: a 1182x868
    // picture shown at 591x434 owes 591x434; otherwise it owes nothing.
    wxSize owed[2] = {Owed(raw, shown), Owed(processed, shown)};
    // Scaling on arrival runs before the lock is taken, so readers do not wait for it.
    if (scaleOnArrival) {
        ScaleOwed(raw, owed[0]);
        ScaleOwed(processed, owed[1]);
        owed[0] = owed[1] = wxSize();
    }
    std::lock_guard<std::mutex> hold(previewLock);
    rawScale = owed[0];
    processedScale = owed[1];
    record.raw = std::move(raw);
    record.alt.reset();
    record.processed = std::move(processed);
    record.info = info;
    ++record.count;
    rawPending.reset();
    processedPending.reset();
}

void DisplayRecord::ScaleOnArrival(bool scale)
{
    scaleOnArrival = scale;
}

void DisplayRecord::PublishStill(SharedImage still, const FrameInfo& info, std::shared_ptr<PendingAdjustment> pending)
{
    std::lock_guard<std::mutex> hold(previewLock);
    record.raw = std::move(still);
    // The still replaces raw, so scaling owed for the old raw picture is dropped; processedScale
    // and processedPending stay with the processed picture.
    rawScale = wxSize();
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
    rawScale = processedScale = wxSize();
    record.count = 0;
    processedPending = work.pending;
    // When still and processed are the same image, both take the processed picture's pending
    // object.
    rawPending = work.still == work.processedStill ? work.pending : work.stillPending;
}

void DisplayRecord::Reset()
{
    // Declared before the lock guard, so the old pictures swapped into it are freed after the lock
    // is released.
    Snapshot empty;
    std::lock_guard<std::mutex> hold(previewLock);
    std::swap(record, empty);
    rawScale = processedScale = wxSize();
    rawPending.reset();
    processedPending.reset();
}

DisplayRecord::Snapshot DisplayRecord::Take() const
{
    std::shared_ptr<PendingAdjustment> owed[2];
    Snapshot snapshot;
    wxSize scale[2];
    {
        std::lock_guard<std::mutex> hold(previewLock);
        snapshot = record;
        owed[0] = rawPending;
        owed[1] = processedPending;
        scale[0] = rawScale;
        scale[1] = processedScale;
    }
    // Outside the preview lock: the frame intake must not wait for this.
    for (const auto& pending : owed)
        if (pending)
            pending->CoverAll();
    const SharedImage published[2] = {snapshot.raw, snapshot.processed};
    ScaleOwed(snapshot.raw, scale[0]);
    ScaleOwed(snapshot.processed, scale[1]);
    // Kept for the next Take() unless a newer picture came meanwhile.
    std::lock_guard<std::mutex> hold(previewLock);
    // Pointer comparison: if a publish replaced record.raw during the scaling, its newer picture
    // and owed size are kept.
    if (scale[0] != wxSize() && record.raw == published[0]) {
        record.raw = snapshot.raw;
        rawScale = wxSize();
    }
    if (scale[1] != wxSize() && record.processed == published[1]) {
        record.processed = snapshot.processed;
        processedScale = wxSize();
    }
    return snapshot;
}

wxSize DisplayRecord::Owed(const SharedImage& picture, wxSize shown)
{
    return picture && picture->IsOk() && picture->GetSize() != shown ? shown : wxSize();
}

void DisplayRecord::ScaleOwed(SharedImage& picture, wxSize size)
{
    if (size != wxSize() && picture && picture->IsOk())
        picture = std::make_shared<const wxImage>(picture->Scale(size.x, size.y));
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
