// The command line as the owner of a capture worker: the panel's flags, each with its own
// lock, the default crop geometry, a frame limit, and the worker's events queued for the
// command's loop (the console has no event loop).
#pragma once

#include "capture/ICaptureOwner.h"
#include "capture/LockedFlag.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

class CliCaptureOwner : public ICaptureOwner {
public:
    CaptureGeometry GetCaptureGeometry() override { return CaptureGeometry(); }
    bool StopRequested() override { return stopRequested.Get(); }
    bool DiskLow() override { return diskLow.Get(); }
    void SetFilmStuck() override { filmStuck.Set(true); }
    int FrameLimit() override { return frameLimit; }
    void ShowCrop(int, const wxRect&) override {}
    void RepaintPreview() override {}
    void PostCaptureEvent(int code) override;

    // The next event of the worker, waiting at most timeout; false when none came.
    bool NextEvent(int& code, std::chrono::milliseconds timeout);
    void SetFrameLimit(int limit) { frameLimit = limit; }

    LockedFlag stopRequested;
    LockedFlag diskLow;
    LockedFlag filmStuck;

private:
    int frameLimit = 0;  // set before the worker starts
    std::mutex lock;
    std::condition_variable arrived;
    std::deque<int> events;  // guarded by lock
};
