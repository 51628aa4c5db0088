// The side that runs a capture worker: the film capture panel or the command line.
// Called from the worker's thread; every flag behind these calls has its own lock.
#pragma once

#include "capture/CaptureGeometry.h"

// The integer payloads of the worker's events (thread events with identifier 6000).
enum CaptureEventCode : int {
    kCaptureStarted = 0,       // n > 0: a still was processed, n = the frame counter
    kCaptureEnded = -1,        // normal end: the film ran out, or the worker was told to end
    kCaptureStopped = -2,      // stopRequested with an empty queue
    kCaptureDeviceLost = -5,   // DeviceLostFlag
    kCaptureDiskLow = -7,      // diskLow
    kCaptureWriteFailed = -8,  // a frame file could not be written; the counter matches the files
    kCaptureNumbersUsedUp = -9,  // the plan's frame counter reached its limit: no frame file can be numbered
};
constexpr int kCaptureEventId = 6000;

class ICaptureOwner {
public:
    virtual CaptureGeometry GetCaptureGeometry() = 0;
    virtual bool StopRequested() = 0;
    virtual bool DiskLow() = 0;
    virtual void SetFilmStuck() = 0;
    // The number of frames after which the run ends normally; 0 for none.
    virtual int FrameLimit() = 0;
    // A crop rectangle found in the current still (0 first, 1 second picture), for display.
    virtual void ShowCrop(int which, const wxRect& rect) = 0;
    virtual void RepaintPreview() = 0;
    // Queues one event to the owner's thread; must return at once.
    virtual void PostCaptureEvent(int code) = 0;

protected:
    ~ICaptureOwner() = default;
};
