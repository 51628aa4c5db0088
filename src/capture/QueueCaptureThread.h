// The capture worker: takes the stills that the frame intake queues, finds the hole and the
// picture in each, crops, saves the numbered frame files, runs the jam check and reports to
// its owner with one event per still and exactly one final event. One worker per run.
#pragma once

#include "capture/CaptureGeometry.h"
#include "capture/CaptureLogWriter.h"
#include "capture/ICaptureOwner.h"
#include "capture/ICaptureServices.h"
#include "capture/JamWatch.h"
#include "capture/LockedCounter.h"
#include "capture/LostFrameWatch.h"
#include "capture/StillRecord.h"

#include <wx/image.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace Global {
extern LockedCounter g_failedSearches;       // searches that found nothing
extern LockedCounter g_offPositionSearches;  // searches that found the hole off position
extern LockedCounter g_lostExposures;        // film frames the digitizer lost: no frame file holds them
}

class QueueCaptureThread {
public:
    QueueCaptureThread(ICaptureOwner& owner, ICaptureServices& services, bool twoExposures);
    ~QueueCaptureThread();  // Delete() and Wait()
    QueueCaptureThread(const QueueCaptureThread&) = delete;
    QueueCaptureThread& operator=(const QueueCaptureThread&) = delete;

    bool Run();
    // Tells the loop to end (the run then ends normally, -1).
    void Delete();
    // Waits until the body has returned.
    void Wait();
    bool IsAlive() const { return alive.load(); }

    // The thread body; returns the final event code.
    int Entry();

private:
    using Clock = std::chrono::steady_clock;

    bool TestDestroy() const { return endRequested.load(); }
    int EndCodeWithoutStill() const;
    void CheckDiskLow();
    void WriteEntryDebugLine(bool jammed);
    bool WatchNoFilm();
    void WatchLostFrames();
    bool NumberLeft();
    int EndCodeAfterStill();
    void ProcessStill();
    void ProcessTwoExposures();
    void SearchAndPlace(const StillRecord& record);
    void SaveFrame(const StillRecord& record);
    bool SavePictureAt(const wxRect& crop, const wxImage& source, const StillRecord& record);
    void ApplyAutoContrast(wxImage& picture, const wxRect& region);
    void RepeatPreviousPicture();
    bool WriteFrameFile(const wxImage& picture, const wxString& path, const wxRect& crop, const wxSize& still);
    void RecordSearchOutcome(int type);
    void SaveFailedPicture(const StillRecord& record);
    void KeepSource(const StillRecord& record);
    void DumpExposure(const char* prefix, const StillRecord& record);
    void WriteCaptureLogs(const StillRecord& record);
    bool RunJamCheck();
    void PlaceCrop(int which, wxRect& crop, const CropMargins& margins, const wxSize& stillSize);
    wxString FrameName(const wxString& prefix, int number) const;

    ICaptureOwner& owner;
    ICaptureServices& services;
    const bool twoExposures;
    std::thread thread;
    std::atomic<bool> endRequested{false};
    std::atomic<bool> alive{false};

    // The worker's own state, touched by its thread only.
    CaptureGeometry geometry;
    wxString filePrefix;
    StillRecord work;
    Clock::time_point noFilmSince;
    int searchResult = 0;
    int goodFailStatus = 0;
    int goodFailRun = 0;
    int rememberedFrame = -1;
    int lastMean = -1;
    bool contrastFlip = false;
    bool diskLowSeen = false;
    bool writeFailed = false;
    bool numbersUsedUp = false;
    int failedCounterValue = -1;
    int failedRepeats = 0;
    CaptureLogWriter logs;
    JamWatch jam;
    LostFrameWatch lostFrames;
};
