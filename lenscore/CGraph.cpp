/*
 * Implements the ILenscore controller: it enumerates devices, opens one by building a capture
 * graph (find the device, trial start, select a format, create the frame grabber, attach
 * properties), streams it, and tears it down on close or removal. The graph state, capture filter,
 * grabber, device list and notify target are shared across the GUI, worker, command and streaming
 * threads, under graphLock_ (recursive), devicesLock_, grabberLock_ and notifyLock_. Where two
 * locks are taken, graphLock_ comes first. Stills move through capture.stillState, which the
 * requesting calls here set and poll until it reads saved or failed. A capture either rebuilds the
 * graph at still size or switches size in place, posting steps 1 to 6 and a done message.
 */
#include "CGraph.h"

#include "CFilterPropertyPage.h"
#include "CHWDetect.h"
#include "CPropertyTabs.h"
#include "CommandQueue.h"
#include "CommandThread.h"
#include "DeviceEnumeration.h"
#include "ExposureTable.h"
#include "ImageRecord.h"
#include "LenscoreClock.h"
#include "LenscoreGlobals.h"
#include "LenscoreLog.h"
#include "PreviewPainter.h"
#include "ServiceDialogChoice.h"
#include "StillStore.h"
#include "StillWriter.h"
#include "WorkerThread.h"

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/thread.h>

#include <chrono>
#include <cstring>
#include <new>

namespace {

// Pause after a successful start, before the command thread starts and the open returns.
constexpr int kSettleAfterRunMs = 900;
// Extra pause after a teardown for the kinds SlowCloseKind lists.
constexpr int kSlowCloseMs = 700;
// Every SetFrameSize that gets past its guard ends with this pause, including the one inside each
// build.
constexpr int kSizeChangeMs = 1000;
// Period of every still and close poll below.
constexpr int kStillPollMs = 100;
// RequestStill waits at most 300 × 100 ms, about 30 s.
constexpr int kRequestStillPolls = 300;
// PollStill for a rebuilt capture gives up after 601 sleeps, about 60.1 s.
constexpr int kCaptureStillSleeps = 601;
// The in-place capture waits twice as long, 1201 sleeps, about 120.1 s.
constexpr int kInPlaceStillSleeps = 1201;
// CloseAndWait gives up after 601 rounds of 100 ms.
constexpr int kStopWaitRounds = 601;
// Gap between failed rebuild attempts during a capture; the opens use a gap of 0.
constexpr int kRebuildGapMs = 200;

// Seconds on the steady clock as a double; only differences between samples mean anything, and
// they never go backwards.
double SampleTime()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Any other wanted subtype matches only itself, and the family is one-way: wanting UYVY does not
// accept a YUY2 format.
bool SubtypeMatches(uint32_t wanted, uint32_t offered)
{
    // The two-byte YUV orders are one family: the digitizers declare YUY2 and send UYVY.
    if (wanted == kSubtypeYUY2)
        return offered == kSubtypeYUY2 || offered == kSubtypeUYVY;
    return wanted == offered;
}

// The only connected formats ConnectGrabber creates a grabber for; any other makes the build fail.
bool SupportedSubtype(uint32_t subtype)
{
    return subtype == kSubtypeRGB24 || subtype == kSubtypeYUY2 || subtype == kSubtypeUYVY || subtype == kSubtypeMJPG;
}

// The only message box of the library; shown on the GUI thread without blocking the caller.
void ShowFormatFailure()
{
    // A string literal, so the pointer captured by the queued lambda stays valid after this
    // function returns.
    const char* text = "Set format failed. Use default camera";
    WriteLog("%s", text);
    wxAppConsole* app = wxAppConsole::GetInstance();  // a console front has no wxApp
    // Queued onto the GUI event loop, so the calling thread never waits on the box; without a GUI
    // application the failure is only logged.
    if (app != nullptr && app->IsGUI())
        app->CallAfter([text] { wxMessageBox(text); });
}

}  // namespace

// The removal watcher starts with the first controller, right after the program loaded us.
extern "C" __attribute__((visibility("default"))) ILenscore* CreateLenscore()
{
    // Runs on every call, before the controller exists.
    CHWDetect::Initialize();
    // With nothrow new the program receives null, not an exception, when allocation fails.
    return new (std::nothrow) CGraph();
}

// Registers this instance as the library's current controller for as long as it lives.
CGraph::CGraph() { LenscoreGlobals::SetCurrentController(this); }

// The program closes the graph first; a graph still open is torn down here so that no
// thread is left working on a deleted controller.
CGraph::~CGraph()
{
    // The controller mutex is held across both steps, so anyone else taking it sees the controller
    // either registered with its graph or gone entirely.
    std::lock_guard<std::recursive_mutex> watcher(LenscoreGlobals::ControllerMutex());
    LenscoreGlobals::ForgetController(this);
    TearDownGraph(false);
}

// ---- enumeration and format ---------------------------------------------------------

int32_t CGraph::EnumDevices(DeviceList* list)
{
    // The caller's list and the controller's own copy come from two enumeration calls; the
    // returned count is the first call's.
    int32_t count = fnEnumDevices(list);
    DeviceList own;
    fnEnumDevices(&own);
    std::lock_guard<std::mutex> lock(devicesLock_);
    // Later opens index into this copy, so a device index means the list as of the last
    // EnumDevices.
    devices = std::move(own);
    return count;
}

void CGraph::SetVideoFormat(int32_t format)
{
    // Format 1 chooses MJPG and every other value YUY2; format 2 also turns on gray16, which
    // nothing here turns off again.
    videoSubtype = format == 1 ? kSubtypeMJPG : kSubtypeYUY2;
    if (format == 2)
        gray16 = true;
}

// ---- open ---------------------------------------------------------------------------

bool CGraph::RecordRequest(const LenscoreNotifyTarget* notify, FrameCallback callback, int32_t index,
                           int32_t sizeIndex, PropertyCache* cache, int32_t wantedAttempts)
{
    // The record is copied under devicesLock_ so the rest of the request works without holding it.
    DeviceRecord record{};
    {
        std::lock_guard<std::mutex> lock(devicesLock_);
        if (callback == nullptr || index < 0 || index >= static_cast<int32_t>(devices.size()))
            return false;
        record = devices[static_cast<size_t>(index)];
    }
    // A device that offers no size cannot be opened: there is no entry to stream at.
    if (record.sizes.empty())
        return false;
    {
        std::lock_guard<std::mutex> lock(notifyLock_);
        // A null notify stores an empty target, and Post then sends nothing.
        notifyWindow = notify != nullptr ? *notify : LenscoreNotifyTarget{nullptr, nullptr};
    }
    frameCallback = callback;
    propertyCache = cache;
    deviceIndex = index;
    // A new graph opens a device that is there: one that refused update mode, or one back
    // from it, streams again.
    CSampleGrabberCB::SetDropAllFrames(false);
    // At least one try: 0 or -3 both become 1.
    attempts = wantedAttempts > 1 ? wantedAttempts : 1;
    LenscoreGlobals::SetDeviceKind(record.kind);
    // An out-of-range size index falls back to the first size: with sizes 640x480 and 1280x960,
    // index 5 opens at 640x480.
    bool inside = sizeIndex >= 0 && sizeIndex < static_cast<int32_t>(record.sizes.size());
    FrameSize size = record.sizes[inside ? static_cast<size_t>(sizeIndex) : 0];
    // Preview and still size both start at the chosen size; a capture reads them later.
    capture.previewSize = size;
    capture.stillSize = size;
    return true;
}

HRESULT CGraph::InitStillGraph(const LenscoreNotifyTarget* notify, FrameCallback callback, int32_t index,
                               int32_t sizeIndex, PropertyCache* cache, int32_t wantedAttempts)
{
    // Held from the build to the end of the settle sleep in BuildAndRun; OnDeviceRemoved relies on
    // this.
    std::lock_guard<std::recursive_mutex> lock(graphLock_);
    // Only a closed graph can be opened; an open one is left as it is and the call fails.
    if (graphState != GraphClosed)
        return E_FAIL;
    if (!RecordRequest(notify, callback, index, sizeIndex, cache, wantedAttempts))
        return E_FAIL;
    // Attempts follow each other with no gap.
    return BuildAndRun(capture.previewSize, 0);
}

HRESULT CGraph::InitPreviewGraph(const LenscoreNotifyTarget* notify, void* previewWindow, int32_t index,
                                 int32_t sizeIndex, PropertyCache* cache, int32_t wantedAttempts)
{
    // The preview window is set before the open, and stays set even if the open fails.
    PreviewPainter::SetPreviewWindow(previewWindow);
    return InitStillGraph(notify, &PreviewPainter::PreviewBufferCallback, index, sizeIndex, cache, wantedAttempts);
}

HRESULT CGraph::InitStoppedGraph(const LenscoreNotifyTarget* notify, FrameCallback callback, int32_t index,
                                 int32_t sizeIndex, PropertyCache* cache, int32_t wantedAttempts)
{
    std::lock_guard<std::recursive_mutex> lock(graphLock_);
    if (graphState != GraphClosed)
        return E_FAIL;
    if (!RecordRequest(notify, callback, index, sizeIndex, cache, wantedAttempts))
        return E_FAIL;
    HRESULT hr = E_FAIL;
    FrameSize size = capture.previewSize;
    // Stops at the first S_OK; every failing build has torn down what it opened, so the next try
    // starts from nothing.
    for (int attempt = 0; attempt < attempts && hr != S_OK; ++attempt)
        hr = BuildCaptureGraph(deviceIndex, frameCallback, propertyCache, size.width, size.height);
    if (hr != S_OK) {
        graphState = GraphClosed;
        return OpenFailed(hr);
    }
    // Unlike BuildAndRun, nothing streams: the graph is left stopped with its command thread
    // running.
    CommandThread::Start(properties);
    graphState = GraphStopped;
    lossReported_ = false;
    return S_OK;
}

// Up to attempts tries of build then start. On success it settles, starts the command thread and
// only then marks the graph running. A failed start tears the graph down before retrying. The gap
// is slept after every failed try, the last one too: 3 attempts with a 200 ms gap spend up to 600
// ms in gaps. A final failure goes through OpenFailed.
HRESULT CGraph::BuildAndRun(FrameSize size, int gapMs)
{
    std::lock_guard<std::recursive_mutex> lock(graphLock_);
    HRESULT hr = E_FAIL;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        hr = BuildCaptureGraph(deviceIndex, frameCallback, propertyCache, size.width, size.height);
        if (hr == S_OK) {
            hr = StartStreaming();
            if (Succeeded(hr)) {
                LenscoreClock::Sleep(kSettleAfterRunMs);
                CommandThread::Start(properties);
                // graphState reads closed until here, which is why an open holds graphLock_ all
                // along.
                graphState = GraphRunning;
                lossReported_ = false;
                return S_OK;
            }
            WriteLog("InitStillGraph(): Could not run graph");
            graphState = GraphClosed;
            TearDownGraph(false);
        }
        LenscoreClock::Sleep(gapMs);
    }
    return OpenFailed(hr);
}

// A removal that came while the graph was closed between two opens, or that ended an open
// half-way, found no graph to tear down; the failed open is then what tells the program.
HRESULT CGraph::OpenFailed(HRESULT hr)
{
    // Turns an open failure into LENSCORE_E_DEVICE_GONE when the requested device can no longer be
    // found; otherwise the open's own code comes back.
    std::lock_guard<std::recursive_mutex> lock(graphLock_);
    if (RequestedDevicePresent())
        return hr;
    // lossReported_ keeps the lost and closed pair to one per loss; OnDeviceRemoved sets it, and
    // every successful open clears it.
    if (!lossReported_) {
        lossReported_ = true;
        Post(MSG_DEVICE_LOST, 0, 0);
        Post(MSG_GRAPH_CLOSED, 0, 0);
    }
    return LENSCORE_E_DEVICE_GONE;
}

// An index outside the list counts as present, so an unrelated failure keeps its own code.
bool CGraph::RequestedDevicePresent()
{
    DeviceRecord record{};
    {
        std::lock_guard<std::mutex> lock(devicesLock_);
        int32_t index = deviceIndex;
        if (index < 0 || index >= static_cast<int32_t>(devices.size()))
            return true;  // nothing known to have left
        record = devices[static_cast<size_t>(index)];
    }
    return FindCaptureDevice(record) != nullptr;
}

// ---- graph build --------------------------------------------------------------------

HRESULT CGraph::BuildCaptureGraph(int32_t index, FrameCallback callback, PropertyCache* cache, int32_t width,
                                  int32_t height)
{
    // The steps run in order and each failure tears down what exists so far. Find the device,
    // trial-start it, check the digitizer's private channel, select the size, create the grabber,
    // attach and read the properties.
    std::lock_guard<std::recursive_mutex> lock(graphLock_);
    DeviceRecord record{};
    {
        std::lock_guard<std::mutex> devicesHold(devicesLock_);
        // Only from the closed state: a capture must close the graph before it rebuilds.
        if (graphState != GraphClosed || width < 1 || height < 1 || index < 0 ||
            index >= static_cast<int32_t>(devices.size()))
            return E_FAIL;
        record = devices[static_cast<size_t>(index)];
    }
    captureFilter = FindCaptureDevice(record);
    if (!captureFilter) {
        WriteLog("InitStillGraph(): No video capture device was detected on your system.");
        TearDownGraph(false);
        return E_FAIL;
    }
    // Regular 8 digitizers skip the trial start.
    if (LenscoreGlobals::DeviceKind() != DeviceKindRegular8) {
        HRESULT probe = TestCase();
        if (probe != S_OK) {
            WriteLog("TestCase(): 0x%X", static_cast<unsigned>(probe));
            TearDownGraph(false);
            return E_FAIL;
        }
    }
    const int32_t kind = LenscoreGlobals::DeviceKind();
    // Super 8 and Regular 8 digitizers are refused unless their pan-tilt reads reach the device.
    if ((kind == DeviceKindSuper8 || kind == DeviceKindRegular8) && !captureFilter->PanTiltReadsReachDevice()) {
        WriteLog("InitStillGraph(): the digitizer's private channel can not be read through this driver");
        TearDownGraph(false);
        return E_FAIL;
    }
    // Runs while the state is still closed, so it selects the device format only; the grabber does
    // not exist yet.
    SetFrameSize(width, height);
    // Set before ConnectGrabber, whose setup copies the callback into the new grabber.
    frameCallback = callback;
    HRESULT hr = ConnectGrabber();
    // ConnectGrabber has already torn down on failure.
    if (hr != S_OK)
        return hr;
    if (properties.Attach(captureFilter.get()) == 0) {
        TearDownGraph(false);
        return E_FAIL;
    }
    // The caller's cache is filled from the attached properties at every successful build.
    properties.FillCache(cache);
    return S_OK;
}

// Creates the grabber variant for the connected format (the seam's "connected media type").
HRESULT CGraph::ConnectGrabber()
{
    // The grabber follows the format the device is actually in, which differs from the request
    // when SetFrameSize found no matching format.
    CameraFormat connected = captureFilter->CurrentFormat();
    if (!SupportedSubtype(connected.subtype)) {
        WriteLog("InitStillGraph(): MEDIASUBTYPE does not support");
        TearDownGraph(false);
        return E_FAIL;
    }
    GrabberSetup setup;
    setup.width = connected.width;
    setup.height = connected.height;
    setup.subtype = connected.subtype;
    setup.kind = LenscoreGlobals::DeviceKind();
    setup.state = &capture;
    setup.callback = frameCallback;
    // Beside the setup, the variant depends on gray16 and the chosen subtype.
    std::unique_ptr<CSampleGrabberCB> created = CSampleGrabberCB::Create(gray16, videoSubtype, setup);
    if (!created) {
        TearDownGraph(false);
        return E_FAIL;
    }
    // Swapped under grabberLock_ because the frame-rate, count and still calls read the grabber
    // from other threads under that lock.
    std::lock_guard<std::mutex> lock(grabberLock_);
    grabber = std::move(created);
    return S_OK;
}

// A trial start that finds a device the bus cannot give bandwidth to.
HRESULT CGraph::TestCase()
{
    // The trial start discards its frames. Only the no-bandwidth code fails the test; any other
    // failed start passes here and shows up at the real start.
    HRESULT hr = captureFilter->StartStreaming([](const uint8_t*, size_t) {});
    if (hr == LENSCORE_E_NO_BANDWIDTH)
        return hr;
    // Stopped only if it actually started.
    if (Succeeded(hr))
        captureFilter->StopStreaming();
    return S_OK;
}

HRESULT CGraph::StartStreaming()
{
    std::lock_guard<std::recursive_mutex> lock(graphLock_);
    if (!captureFilter || !grabber)
        return E_FAIL;
    // A second start while streaming is a no-op success.
    if (streaming_)
        return S_OK;
    // The stream holds a raw pointer to the grabber; TearDownGraph stops the stream before it
    // releases the grabber, so the pointer never outlives it.
    CSampleGrabberCB* sink = grabber.get();
    HRESULT hr = captureFilter->StartStreaming(
        [sink](const uint8_t* data, size_t length) { sink->BufferCB(SampleTime(), data, length); });
    streaming_ = Succeeded(hr);
    return hr;
}

void CGraph::StopStreaming()
{
    std::lock_guard<std::recursive_mutex> lock(graphLock_);
    if (captureFilter && streaming_)
        captureFilter->StopStreaming();
    // Cleared even when no filter exists, so a later build starts with streaming_ false.
    streaming_ = false;
}

// ---- teardown and close -------------------------------------------------------------

// The command thread is stopped before the properties are detached, so a queued exchange
// on the wire finishes against a live device and no callback reports a torn-down one.
bool CGraph::TearDownGraph(bool stopFirst)
{
    // Returns whether a device was open. The order is: command thread, properties, stream, filter,
    // then grabber last.
    std::lock_guard<std::recursive_mutex> lock(graphLock_);
    (void)stopFirst;  // the device always stops before its frames' grabber goes away
    // Stopped even when no device is open.
    CommandThread::Stop();
    bool existed = captureFilter != nullptr;
    if (existed) {
        properties.Detach();
        StopStreaming();
        captureFilter.reset();
    }
    // Taken after graphLock_, the order every path here keeps.
    std::lock_guard<std::mutex> grabberHold(grabberLock_);
    grabber.reset();
    return existed;
}

// By the header's kinds: Tandem2, Tandem3, Brisk, Super8 and Regular8.
bool CGraph::SlowCloseKind() const
{
    int32_t kind = LenscoreGlobals::DeviceKind();
    return kind == 2 || kind == 3 || kind == 4 || kind == 6 || kind == 7;
}

void CGraph::CloseRoutine(bool slow)
{
    if (!TearDownGraph(true) && graphState == GraphClosed)
        return;  // a removal closed the graph meanwhile and has already told the program
    if (slow)
        LenscoreClock::Sleep(kSlowCloseMs);
    // Marked closed only after the slow pause, so a close waiter sees closed only once the device
    // had time to go.
    graphState = GraphClosed;
    // CloseGraph sets this to 1; a capture's internal close sets it to 0 so the program is not
    // told of a close it did not ask for.
    if (postOnClose)
        Post(MSG_GRAPH_CLOSED, 0, 0);
}

int32_t CGraph::CloseGraph()
{
    // Already closed: nothing is torn down and nothing is posted.
    if (graphState == GraphClosed)
        return 0;
    postOnClose = 1;
    bool slow = SlowCloseKind();
    // Runs on the worker thread and waits; if the worker cannot take it, the same routine runs on
    // the calling thread. The result is 0 either way.
    if (!WorkerThread::RunAndWait([this, slow] { CloseRoutine(slow); }))
        CloseRoutine(slow);
    return 0;
}

bool CGraph::OpenDeviceMatches(const std::wstring& cutName)
{
    // An empty cut name never matches, so it cannot pick every device.
    if (graphState == GraphClosed || cutName.empty())
        return false;
    std::lock_guard<std::mutex> lock(devicesLock_);
    int32_t index = deviceIndex;
    if (index < 0 || index >= static_cast<int32_t>(devices.size()))
        return false;
    // A substring match of the cut name anywhere in the open device's path.
    return std::wstring(devices[static_cast<size_t>(index)].devicePath).find(cutName) != std::wstring::npos;
}

bool CGraph::OnDeviceRemoved(const std::wstring& cutName)
{
    // Decided under the lock that every open holds from its build to the end of its
    // settle: graphState reads closed until then, so a removal meanwhile waits for the
    // open's outcome instead of being taken for one of a closed graph.
    std::lock_guard<std::recursive_mutex> lock(graphLock_);
    if (!OpenDeviceMatches(cutName))
        return false;
    if (!captureFilter)
        return false;  // a close got there first
    // Set first, so an open failing over the same removal does not post the pair a second time.
    lossReported_ = true;
    // Lost is posted before the teardown and closed after it, the order the notify messages
    // promise.
    Post(MSG_DEVICE_LOST, 0, 0);
    TearDownGraph(false);
    graphState = GraphClosed;
    Post(MSG_GRAPH_CLOSED, 0, 0);
    return true;
}

void CGraph::Post(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    LenscoreNotifyTarget target;
    {
        std::lock_guard<std::mutex> lock(notifyLock_);
        // Copied under the lock and called outside it, so post never runs while notifyLock_ is
        // held.
        target = notifyWindow;
    }
    if (target.post != nullptr)
        target.post(target.context, message, wParam, lParam);
}

bool CGraph::GraphExists()
{
    std::lock_guard<std::recursive_mutex> lock(graphLock_);
    return captureFilter != nullptr;
}

// ---- run, pause, stop, size -----------------------------------------------------------

int32_t CGraph::PauseGraph()
{
    // Pause and stop both only stop the stream and differ only in the state they record; with no
    // device the current state comes back unchanged.
    std::lock_guard<std::recursive_mutex> lock(graphLock_);
    if (captureFilter) {
        StopStreaming();
        graphState = GraphPaused;
    }
    return graphState;
}

int32_t CGraph::StopGraph()
{
    std::lock_guard<std::recursive_mutex> lock(graphLock_);
    if (captureFilter) {
        StopStreaming();
        graphState = GraphStopped;
    }
    return graphState;
}

int32_t CGraph::RunGraph()
{
    std::lock_guard<std::recursive_mutex> lock(graphLock_);
    // A failed start leaves the state as it was.
    if (captureFilter && Succeeded(StartStreaming()))
        graphState = GraphRunning;
    return graphState;
}

uint32_t CGraph::WantedSubtype() const
{
    int32_t kind = LenscoreGlobals::DeviceKind();
    bool mjpg = videoSubtype == kSubtypeMJPG;
    // RGB24 unless gray16 is on: for kinds 1 and 8 when MJPG was not chosen, and always for kinds
    // 5 and 9. For example, kind 1 after format 0 wants RGB24, kind 1 after format 1 wants MJPG,
    // and kind 6 wants the stored subtype.
    bool rgb = !gray16 && (((kind == 1 || kind == 8) && !mjpg) || kind == 5 || kind == 9);
    return rgb ? kSubtypeRGB24 : videoSubtype.load();
}

void CGraph::SetFrameSize(int32_t width, int32_t height)
{
    std::lock_guard<std::recursive_mutex> lock(graphLock_);
    int32_t state = graphState;
    // Only a closed or stopped graph with a device changes size; a running or paused one returns
    // at once, with no pause.
    if ((state != GraphClosed && state != GraphStopped) || !captureFilter)
        return;
    uint32_t wanted = WantedSubtype();
    // The first format with the same size and a matching subtype is selected. If none matches,
    // nothing is selected and the device keeps its format.
    for (const CameraFormat& format : captureFilter->Formats()) {
        // Sizes are compared as absolute values, so a format listed as 640x-480 matches 640x480.
        if (std::abs(format.width) != width || std::abs(format.height) != height ||
            !SubtypeMatches(wanted, format.subtype))
            continue;
        if (!Succeeded(captureFilter->SelectFormat(format))) {
            // A refused selection shows the box and returns before the pause.
            ShowFormatFailure();
            return;
        }
        break;
    }
    // A stopped graph is an in-place switch: the grabber is resized. When the size is in the
    // device's list, preview and still size both become it.
    if (state == GraphStopped) {
        {
            std::lock_guard<std::mutex> grabberHold(grabberLock_);
            if (grabber)
                grabber->SetSize(width, height);
        }
        std::lock_guard<std::mutex> devicesHold(devicesLock_);
        int32_t index = deviceIndex;
        if (index >= 0 && index < static_cast<int32_t>(devices.size()))
            for (FrameSize size : devices[static_cast<size_t>(index)].sizes)
                if (size.width == width && size.height == height) {
                    capture.previewSize = size;
                    capture.stillSize = size;
                }
    }
    // Slept even when no format matched.
    LenscoreClock::Sleep(kSizeChangeMs);
}

// ---- simple queries -----------------------------------------------------------------

int32_t CGraph::GetGraphState() { return graphState; }

// 0 while closed, whatever kind was opened last.
int32_t CGraph::GetDeviceKind() { return graphState != GraphClosed ? LenscoreGlobals::DeviceKind() : 0; }

double CGraph::GetFrameRate()
{
    std::lock_guard<std::mutex> lock(grabberLock_);
    // 0 while closed or without a grabber.
    return graphState != GraphClosed && grabber ? grabber->FrameRate() : 0.0;
}

double CGraph::GetFrameInterval()
{
    std::lock_guard<std::mutex> lock(grabberLock_);
    return graphState != GraphClosed && grabber ? grabber->FrameInterval() : 0.0;
}

int32_t CGraph::GetFrameCount()
{
    std::lock_guard<std::mutex> lock(grabberLock_);
    // Unlike the rate, this is not checked against the state: a grabber still present answers.
    return grabber ? grabber->FrameCount() : 0;
}

int32_t CGraph::IsExtensionDevice() { return IsPrivateCapableKind(LenscoreGlobals::DeviceKind()) ? 1 : 0; }

void CGraph::GetCaptureStepRange(int32_t* first, int32_t* last)
{
    // The fixed range of ReportStep's steps; 0 means no capture is running.
    if (first != nullptr)
        *first = 0;
    if (last != nullptr)
        *last = 6;
}

int32_t CGraph::GetCaptureStep(int32_t* step)
{
    if (step != nullptr)
        *step = capture.captureStep;
    // Returns the busy flag (0 or 1); the step goes out through the pointer.
    return capture.captureBusy;
}

void CGraph::GetFrameSize(FrameSize* size, int32_t which)
{
    if (size == nullptr)
        return;
    // 0x0 while closed; which 1 is the still size, any other value the preview size.
    if (graphState == GraphClosed)
        *size = FrameSize{0, 0};
    else
        *size = which == 1 ? capture.stillSize.load() : capture.previewSize.load();
}

void CGraph::SetLogFile(const wchar_t* path) { SetLogFilePath(path); }

// Modal, on the GUI thread only. The controller's locks are not held while the dialog
// runs: a removal or a close may tear the graph down under it, and every control then
// fails quietly like any operation on a closed graph.
void CGraph::ShowPropertyDialog()
{
    // Catches a second call while the dialog is shown, so no second modal opens over the first.
    static bool open = false;  // GUI thread only
    wxAppConsole* console = wxAppConsole::GetInstance();
    // Null for a console application or a non-wxApp instance, which makes guiThread false.
    wxApp* app = console != nullptr && console->IsGUI() ? dynamic_cast<wxApp*>(console) : nullptr;
    ServiceDialogState state;
    state.guiThread = app != nullptr && wxIsMainThread();
    state.alreadyOpen = state.guiThread && open;
    state.graphState = graphState;
    state.deviceKind = LenscoreGlobals::DeviceKind();
    {
        std::lock_guard<std::mutex> lock(notifyLock_);
        state.notifySet = notifyWindow.post != nullptr;
    }
    // The dialog works on a copy of the cache taken under graphLock_, so it needs no lock while
    // modal.
    PropertyCache snapshot{};
    wxString deviceName;
    {
        std::lock_guard<std::recursive_mutex> lock(graphLock_);
        state.deviceOpen = captureFilter != nullptr;
        if (captureFilter)
            deviceName = wxString(captureFilter->FriendlyName());
        state.cacheSet = propertyCache != nullptr;
        if (propertyCache != nullptr)
            snapshot = *propertyCache;
    }
    const ServiceDialog choice = ChooseServiceDialog(state);
    if (choice == ServiceDialog::None) {
        if (!state.guiThread)
            WriteLog("ShowPropertyDialog(): not on the GUI thread of a GUI application");
        return;
    }
    open = true;
    // The notify target is no window on Linux: the dialog goes over the program's top window.
    wxWindow* parent = app->GetTopWindow();
    if (choice == ServiceDialog::FilterPage) {
        // The filter page works on the live properties; the tabs get the controller and the
        // snapshot.
        CFilterPropertyPage page(parent, properties, deviceName);
        page.ShowModal();
    } else {
        CPropertyTabs tabs(parent, *this, snapshot, state.deviceKind);
        tabs.ShowModal();
    }
    // Cleared only after the modal loop returns.
    open = false;
}

// ---- stills -------------------------------------------------------------------------

int32_t CGraph::RequestStill()
{
    // Refused while closed or while a capture is running.
    if (graphState == GraphClosed || capture.captureBusy == 1)
        return 0;
    int32_t idle = StillIdle;
    // Only from idle: a still pending, saved or failed must be cleared with ResetStill first.
    if (!capture.stillState.compare_exchange_strong(idle, StillFromStream))
        return 0;
    // Waits up to 300 × 100 ms. On saved or failed it posts MSG_CAPTURE_DONE with source 0 and
    // returns 1. On timeout it returns 0, posts nothing, and leaves the state at StillFromStream.
    for (int poll = 0; poll < kRequestStillPolls; ++poll) {
        int32_t state = capture.stillState;
        if (state == StillSaved || state == StillFailed) {
            Post(MSG_CAPTURE_DONE, 1, 0);
            return 1;
        }
        LenscoreClock::Sleep(kStillPollMs);
    }
    return 0;
}

// Unconditional; it is what lets the next RequestStill, RequestRawDump or CaptureStill start.
void CGraph::ResetStill() { capture.stillState = StillIdle; }

int32_t CGraph::RequestRawDump()
{
    if (graphState == GraphClosed || capture.captureBusy == 1)
        return 0;
    int32_t idle = StillIdle;
    // Unlike RequestStill this only asks and does not wait.
    return capture.stillState.compare_exchange_strong(idle, StillRawDump) ? 1 : 0;
}

int32_t CGraph::GetStillImage(StillImageRecord* image)
{
    // Only a saved still can be read, and only while a grabber exists.
    if (image == nullptr || capture.stillState != StillSaved)
        return 0;
    {
        std::lock_guard<std::mutex> lock(grabberLock_);
        if (!grabber)
            return 0;
    }
    std::lock_guard<std::mutex> still(StillStore::Lock());
    const StillImageRecord& store = StillStore::Record();
    if (store.pixels == nullptr)
        return 0;
    // Resizes the caller's record to the stored still; 1000x800 with 3 channels of 16 bits makes
    // 4,800,000 bytes.
    if (!ImageRecord::Reallocate(*image, store.width, store.height, store.bitsPerSample, store.channels))
        return 0;
    // Copied under the still store's lock, so the stored still cannot change during the copy.
    std::memcpy(image->pixels, store.pixels,
                ImageRecord::ByteCount(store.width, store.height, store.bitsPerSample, store.channels));
    return 1;
}

int32_t CGraph::SaveStill(const wchar_t* path, int32_t fileType, int32_t bitDepth)
{
    if (capture.stillState != StillSaved)
        return 0;
    {
        std::lock_guard<std::mutex> lock(grabberLock_);
        if (!grabber)
            return 0;
    }
    std::lock_guard<std::mutex> still(StillStore::Lock());
    // The writer's result comes back as it is.
    return StillWriter::SaveStill(StillStore::Record(), path, fileType, bitDepth);
}

int32_t CGraph::CaptureStill()
{
    // Needs an open graph, no capture running, an idle still state and a private-capable kind.
    if (graphState == GraphClosed || capture.captureBusy == 1 || capture.stillState != StillIdle ||
        !IsExtensionDevice())
        return 0;
    // Set before the worker starts, so GetCaptureStep reports busy at once.
    capture.captureStep = 0;
    capture.captureBusy = 1;
    capture.stillState = StillSwitching;
    if (!StartCaptureRoutine()) {
        // Without a worker nothing would ever clear captureBusy; report the failure instead.
        WriteLog("CaptureStill(): Could not start the capture worker.");
        capture.stillState = StillFailed;
        capture.captureBusy = 0;
        // Source 1 marks the failure as a CaptureStill one.
        Post(MSG_CAPTURE_DONE, 0, 1);
        return 0;
    }
    return 1;
}

bool CGraph::StartCaptureRoutine()
{
    int32_t kind = LenscoreGlobals::DeviceKind();
    // Kinds 2, 3 and 4 change size without closing; every other kind closes and rebuilds.
    if (kind == 2 || kind == 3 || kind == 4)
        return WorkerThread::RunAndWait([this] { CaptureInPlace(); });
    return WorkerThread::RunAndWait([this] { CaptureThreadFunction(); });
}

void CGraph::ReportStep(int32_t step)
{
    // The step is stored before the post, so a handler that asks reads the new step.
    capture.captureStep = step;
    Post(MSG_CAPTURE_STEP, 0, step);
}

void CGraph::FinishCapture(int32_t success)
{
    // Busy is cleared before the post, so a handler of the done message reads the capture as over.
    capture.captureBusy = 0;
    Post(MSG_CAPTURE_DONE, static_cast<uintptr_t>(success), 1);
    capture.captureStep = 0;
}

void CGraph::FailCapture(const char* message)
{
    WriteLog("%s", message);
    capture.stillState = StillFailed;
    FinishCapture(0);
}

// Failed is checked before each sleep and saved after it. A still saved during the last allowed
// sleep still counts as timed out. Callers abort only on a timeout; failed and kept both go on to
// step 5.
CGraph::StillOutcome CGraph::PollStill(int maxSleeps)
{
    for (int sleeps = 0;;) {
        if (capture.stillState == StillFailed) {
            WriteLog("CaptureThreadFunction(): Save to STImage failed.");
            return StillOutcome::Failed;
        }
        LenscoreClock::Sleep(kStillPollMs);
        if (++sleeps >= maxSleeps)
            return StillOutcome::TimedOut;
        if (capture.stillState == StillSaved)
            return StillOutcome::Kept;
    }
}

bool CGraph::CloseAndWait(const char* timeoutMessage)
{
    // The capture's own close posts no closed message.
    postOnClose = 0;
    if (graphState != GraphClosed)
        CloseRoutine(SlowCloseKind());
    LenscoreClock::Sleep(kStillPollMs);
    // Waits up to 601 × 100 ms for the state to read closed; on timeout the capture fails with the
    // given message.
    for (int rounds = 0; graphState != GraphClosed; ++rounds) {
        if (rounds >= kStopWaitRounds) {
            FailCapture(timeoutMessage);
            return false;
        }
        LenscoreClock::Sleep(kStillPollMs);
    }
    return true;
}

void CGraph::CaptureThreadFunction()
{
    // A capture starts only from a running graph.
    if (GetGraphState() != GraphRunning) {
        FailCapture("CaptureThreadFunction(): Is not runing.");
        return;
    }
    capture.stillState = StillSwitching;
    // Steps 1 to 3 are reported back to back before any work.
    for (int32_t step = 1; step <= 3; ++step)
        ReportStep(step);
    if (!CloseAndWait("CaptureThreadFunction(): Wait for preview size stopping time out."))
        return;
    // BuildCaptureGraph needs a closed graph, which CloseAndWait has made. A failure here leaves
    // the graph closed.
    if (BuildAndRun(capture.stillSize, kRebuildGapMs) != S_OK) {
        FailCapture("CaptureThreadFunction(): Swicth to full size failed.");
        return;
    }
    ReportStep(4);
    // Moved to AtStillSize only once the still-size graph runs and has settled; PollStill then
    // waits for saved or failed.
    capture.stillState = StillAtStillSize;
    if (PollStill(kCaptureStillSleeps) == StillOutcome::TimedOut) {
        FailCapture("CaptureThreadFunction(): Save to STImage time out.");
        return;
    }
    ReportStep(5);
    if (!CloseAndWait("CaptureThreadFunction(): Wait for full size stopping time out."))
        return;
    if (BuildAndRun(capture.previewSize, kRebuildGapMs) != S_OK) {
        WriteLog("CaptureThreadFunction(): Swicth to preview size failed.");
        // A failed return to preview still reports the still's outcome, with the graph left
        // closed.
        FinishCapture(capture.stillState == StillSaved ? 1 : 0);
        return;
    }
    ReportStep(6);
    FinishCapture(capture.stillState == StillSaved ? 1 : 0);
}

// Stopping keeps the device open, and SetFrameSize then passes its guard for a stopped graph.
void CGraph::SwitchSizeInPlace(FrameSize size)
{
    StopGraph();
    SetFrameSize(size.width, size.height);
    RunGraph();
}

void CGraph::CaptureInPlace()
{
    // Same start, switch and poll as CaptureThreadFunction, but no close or rebuild, so no close
    // wait can time out.
    if (GetGraphState() != GraphRunning) {
        FailCapture("CaptureThreadFunction(): Is not runing.");
        return;
    }
    capture.stillState = StillSwitching;
    for (int32_t step = 1; step <= 3; ++step)
        ReportStep(step);
    SwitchSizeInPlace(capture.stillSize);
    ReportStep(4);
    capture.stillState = StillAtStillSize;
    if (PollStill(kInPlaceStillSleeps) == StillOutcome::TimedOut) {
        FailCapture("CaptureThreadFunction(): Save to STImage time out.");
        return;
    }
    ReportStep(5);
    SwitchSizeInPlace(capture.previewSize);
    ReportStep(6);
    FinishCapture(capture.stillState == StillSaved ? 1 : 0);
}

// ---- properties and private commands --------------------------------------------------

int32_t CGraph::GetFirmwareVersion() { return properties.firmwareVersion; }
int32_t CGraph::GetDpi() { return properties.dpi; }
int32_t CGraph::SetDpi(int32_t dpi) { return commands.SetDpi(dpi); }
// Standard camera properties go through properties and private commands through commands; the
// graph state is not checked here.
HRESULT CGraph::SetExposure(int32_t value) { return properties.Set(CameraPropertyExposure, value); }
HRESULT CGraph::GetExposure(int32_t* value) { return properties.Get(CameraPropertyExposure, value); }
HRESULT CGraph::SetZoom(int32_t value) { return properties.Set(CameraPropertyZoom, value); }
HRESULT CGraph::GetZoom(int32_t* value) { return properties.Get(CameraPropertyZoom, value); }
HRESULT CGraph::SetFocus(int32_t value) { return properties.Set(CameraPropertyFocus, value); }
HRESULT CGraph::GetFocus(int32_t* value) { return properties.Get(CameraPropertyFocus, value); }
HRESULT CGraph::SetIris(int32_t value) { return properties.Set(CameraPropertyIris, value); }
HRESULT CGraph::GetIris(int32_t* value) { return properties.Get(CameraPropertyIris, value); }
HRESULT CGraph::SetGain(int32_t value) { return properties.Set(CameraPropertyGain, value); }
HRESULT CGraph::GetGain(int32_t* value) { return properties.Get(CameraPropertyGain, value); }
int32_t CGraph::SetExtExposure(int32_t value) { return commands.SetExtExposure(value); }
int32_t CGraph::GetExtExposure(int32_t* value) { return commands.GetExtExposure(value); }

int32_t CGraph::GetExposureStepCount()
{
    // Each table is chosen by device kind; while closed the answers are 0.
    return graphState != GraphClosed ? ExposureTable::StepCount(LenscoreGlobals::DeviceKind()) : 0;
}

int32_t CGraph::ExposureToStep(int32_t value, int32_t* step)
{
    return graphState != GraphClosed ? ExposureTable::ExposureToStep(LenscoreGlobals::DeviceKind(), value, step) : 0;
}

int32_t CGraph::StepToExposure(int32_t step, int32_t* value)
{
    return graphState != GraphClosed ? ExposureTable::StepToExposure(LenscoreGlobals::DeviceKind(), step, value) : 0;
}

HRESULT CGraph::GetRunState(bool* running) { return commands.GetRunState(running); }
int32_t CGraph::QueueMoveFilm(int32_t frames) { return commands.QueueMoveFilm(frames); }
int32_t CGraph::QueueMoveSteps(int32_t steps) { return commands.QueueMoveSteps(steps); }
int32_t CGraph::SetPair1003(uint32_t value) { return commands.SetPair1003(value); }
int32_t CGraph::QueueGetFilmStatus(CommandDoneCallback done) { return commands.QueueGetFilmStatus(done); }
int32_t CGraph::GetFilmStatus(bool* present, bool* stuck, int32_t* raw)
{
    return commands.GetFilmStatus(present, stuck, raw);
}
int32_t CGraph::QueueSetLightSource(int32_t source) { return commands.QueueSetLightSource(source); }
int32_t CGraph::GetLightSource(int32_t* value) { return commands.GetLightSource(value); }
int32_t CGraph::SetEv(int32_t level, int32_t automatic) { return commands.SetEv(level, automatic); }
int32_t CGraph::SetScanMode(int32_t mode) { return commands.SetScanMode(mode); }
int32_t CGraph::SetCmd117(int32_t level, int32_t low) { return commands.SetCmd117(level, low); }
int32_t CGraph::SetCaptureStart(int32_t a, int32_t b) { return commands.SetCaptureStart(a, b); }
int32_t CGraph::SetCmd1100(int32_t value) { return commands.SetCmd1100(value); }
int32_t CGraph::SetPair118(int32_t a, int32_t b) { return commands.SetPair118(a, b); }
int32_t CGraph::SetCmd136(int32_t value) { return commands.SetCmd136(value); }
int32_t CGraph::SetCmd131(int32_t value) { return commands.SetCmd131(value); }
int32_t CGraph::SetCmd130(int32_t value) { return commands.SetCmd130(value); }
int32_t CGraph::SetCmd132(int32_t value) { return commands.SetCmd132(value); }
int32_t CGraph::QueueSetCmd4(int32_t value) { return commands.QueueSetCmd4(value); }

int32_t CGraph::EnterUpdateMode()
{
    int32_t result = commands.EnterUpdateMode();
    // Frames stay dropped until the next open's RecordRequest turns dropping off.
    CSampleGrabberCB::SetDropAllFrames(true);  // also when the write failed: the device is leaving
    return result;
}

int32_t CGraph::GetCmdFE(int32_t* value) { return commands.GetCmdFE(value); }
int32_t CGraph::GetSerialNumber(char serial[12]) { return commands.GetSerialNumber(serial); }
int32_t CGraph::SetSerialNumber(const char* serial) { return commands.SetSerialNumber(serial); }
int32_t CGraph::GetSearchWidth(int32_t* value) { return commands.GetSearchWidth(value); }
int32_t CGraph::SetSearchWidth(int32_t value) { return commands.SetSearchWidth(value); }
int32_t CGraph::SetCmd81(int32_t which, int32_t value) { return commands.SetCmd81(which, value); }
int32_t CGraph::GetCmd81(int32_t which, int32_t* value) { return commands.GetCmd81(which, value); }
int32_t CGraph::SetCmd82(int32_t which, int32_t value) { return commands.SetCmd82(which, value); }
int32_t CGraph::GetCmd82(int32_t which, int32_t* value) { return commands.GetCmd82(which, value); }
int32_t CGraph::SetPrivate(int32_t code, int32_t value) { return commands.SetPrivate(code, value); }
int32_t CGraph::GetPrivate(int32_t code, int32_t* value) { return commands.GetPrivate(code, value); }
int32_t CGraph::SetPrivatePair(int32_t codeHigh, int32_t codeLow, uint32_t value)
{
    return commands.SetPrivatePair(codeHigh, codeLow, value);
}
int32_t CGraph::GetPrivatePair(int32_t codeHigh, int32_t codeLow, int32_t* value)
{
    return commands.GetPrivatePair(codeHigh, codeLow, value);
}
