// The program's frame callback and the state it keeps: in preview mode every frame becomes
// the turned, adjusted and enlarged preview pictures of the display record; in capture mode
// every frame becomes an upright still queued for the capture worker, its pixels owed
// until they are read. One process-wide instance, Global::g_intake; the library calls
// OnFrame on its streaming thread.
#pragma once

#include "capture/DisplayRecord.h"
#include "capture/IIntakeHost.h"
#include "capture/LatestInfo.h"
#include "capture/LostStillWatch.h"
#include "capture/StillQueue.h"

#include <atomic>
#include <cstdint>
#include <wx/image.h>

struct BitmapInfoHeader;

class FrameIntake {
public:
    static constexpr int kPreviewSampleW = 640;
    static constexpr int kPreviewSampleH = 480;
    static constexpr int kPreviewShownW = 1944;
    static constexpr int kPreviewShownH = 2176;

    // The FrameCallback handed to the library; forwards to Global::g_intake.
    static void OnFrame(const uint8_t* pixels, int32_t length, const BitmapInfoHeader* header,
                        const uint8_t* statusBlock);

    // The host stays with the intake until replaced; null drops every frame.
    void SetHost(IIntakeHost* host);
    void Receive(const uint8_t* pixels, const BitmapInfoHeader* header, const uint8_t* statusBlock);
    // Clears the lost-still watch; called before a capture run while no frames flow.
    void ResetLostWatch();

    // A bottom-up BGR frame as an upright RGB still turned a quarter clockwise.
    static wxImage TurnFrame(const uint8_t* pixels, int width, int height);
    // The preview sample: width x height of the frame picked by nearest neighbour, upright RGB.
    static wxImage SampleFrame(const uint8_t* pixels, int width, int height, int outW, int outH);

    DisplayRecord display;   // preview lock
    LatestInfo latest;       // its own mutex
    StillQueue stills;       // queue lock
    int LostCount() const { return lostWatch.LostCount(); }

private:
    void ReceivePreview(IIntakeHost& host, const uint8_t* pixels, int width, int height, const FrameInfo& info);
    void ReceiveStill(IIntakeHost& host, const uint8_t* pixels, int width, int height, const FrameInfo& info);
    // The still as it arrived, before any adjustment, into the debug folder (when set).
    void DumpStill(IIntakeHost& host, const uint8_t* pixels, int width, int height, const FrameInfo& info);
    void WatchExposures(IIntakeHost& host, const FrameInfo& info);

    std::atomic<IIntakeHost*> host{nullptr};  // set while no frames flow, read per frame
    // Streaming thread only, reset while no frames flow:
    SharedImage lastProcessed;  // the adjusted picture of the last type-0 still
    std::shared_ptr<PendingAdjustment> lastPending;  // what it is still owed
    LostStillWatch lostWatch;
    int logPosition = 0;        // the KX_LOG.TXT list keeps its own place in the cycle
    bool debugFolderCleared = false;
};

namespace Global {
extern FrameIntake g_intake;
}
