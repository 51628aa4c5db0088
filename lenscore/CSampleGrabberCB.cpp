/*
 * Builds the grabber variant for a device and runs the shared part of every frame. BufferCB drops
 * unusable frames, lets the variant decode, checks the length, counts the frame and then branches
 * on the capture state's still request. When idle, it measures the preview rate and hands a
 * converted preview to the frame callback. On a still request, it fills the process-wide still
 * store, settles the request by compare-and-swap and, if a callback exists, publishes the preview
 * from the same pass. The still and preview stores each have their own mutex, and when both are
 * needed they are taken together with std::lock.
 */
#include "CSampleGrabberCB.h"

#include "CSampleGrabberCB_Gray16Bit.h"
#include "CSampleGrabberCB_MJPG.h"
#include "CSampleGrabberCB_RGB24.h"
#include "CSampleGrabberCB_UYVY_Kadrix.h"
#include "CSampleGrabberCB_YUY2_Brisk.h"
#include "CSampleGrabberCB_YUY2_Tandem.h"
#include "CameraDevice.h"
#include "FileDescriptor.h"
#include "ImageRecord.h"
#include "LenscoreLog.h"
#include "PreviewStore.h"
#include "StillStore.h"

#include <fcntl.h>

#include <limits>

namespace {

// Process-wide, so one SetDropAllFrames call silences every grabber; BufferCB reads it once at the
// start of each frame.
std::atomic<bool> g_dropAllFrames{false};

// Gray16 overrides the device kind. MJPG is chosen only for Super8, Regular8, Generic and
// Status840 when it is the preferred subtype. The other kinds ignore preferredSubtype, and an
// unlisted kind yields null.
std::unique_ptr<CSampleGrabberCB> CreateForKind(bool gray16, uint32_t preferredSubtype, const GrabberSetup& setup)
{
    const bool mjpg = preferredSubtype == kSubtypeMJPG;
    if (gray16)
        return std::make_unique<CSampleGrabberCB_Gray16Bit>(setup);
    switch (setup.kind) {
    case DeviceKindTandem2:
    case DeviceKindTandem3:
        return std::make_unique<CSampleGrabberCB_YUY2_Tandem>(setup);
    case DeviceKindBrisk:
        return std::make_unique<CSampleGrabberCB_YUY2_Brisk>(setup);
    case DeviceKindSuper8:
    case DeviceKindRegular8:
        if (mjpg)
            return std::make_unique<CSampleGrabberCB_MJPG>(setup);
        return std::make_unique<CSampleGrabberCB_UYVY_Kadrix>(setup);
    case DeviceKindGeneric:
    case DeviceKindStatus840:
        if (mjpg)
            return std::make_unique<CSampleGrabberCB_MJPG>(setup);
        return std::make_unique<CSampleGrabberCB_RGB24>(setup);
    case DeviceKindRgbCam:
    case DeviceKindRgbCam9:
        return std::make_unique<CSampleGrabberCB_RGB24>(setup);
    default:
        return nullptr;
    }
}

}  // namespace

// A grabber whose Accepts refuses the connected subtype is still returned and only logged.
// BufferCB then drops each of its frames, so the stream runs without previews or stills.
std::unique_ptr<CSampleGrabberCB> CSampleGrabberCB::Create(bool gray16, uint32_t preferredSubtype,
                                                           const GrabberSetup& setup)
{
    auto grabber = CreateForKind(gray16, preferredSubtype, setup);
    if (grabber && !grabber->Accepts(setup.subtype))
        WriteLog("CSampleGrabberCB: connected subtype 0x%08X does not fit the grabber; its frames are dropped",
                 setup.subtype);
    return grabber;
}

void CSampleGrabberCB::SetDropAllFrames(bool drop) { g_dropAllFrames = drop; }

// When the setup carries no CaptureState, the grabber's own member serves, so still requests are
// then visible only through this object.
CSampleGrabberCB::CSampleGrabberCB(const GrabberSetup& setup, const GrabberTraits& traits)
    : traits_(traits),
      width_(setup.width),
      height_(setup.height),
      subtype_(setup.subtype),
      kind_(setup.kind),
      state_(setup.state ? setup.state : &ownState_),
      callback_(setup.callback)
{
}

CSampleGrabberCB::~CSampleGrabberCB() = default;

double CSampleGrabberCB::FrameRate() const { return frameRate_; }

double CSampleGrabberCB::FrameInterval() const { return frameInterval_; }

int32_t CSampleGrabberCB::FrameCount() const { return frameCount_; }

// Takes effect with the next frame, since BufferCB copies both atomics into the frame record once
// per call. The two stores are separate, so a frame read between them may pair an old width with a
// new height.
void CSampleGrabberCB::SetSize(int32_t width, int32_t height)
{
    width_ = width;
    height_ = height;
}

std::mutex& CSampleGrabberCB::StillLock() { return StillStore::Lock(); }

bool CSampleGrabberCB::Accepts(uint32_t subtype) const
{
    // Zero never matches, which keeps a zero otherSubtype (as in the MJPG and RGB24 traits) from
    // admitting a connected subtype of 0.
    return subtype != 0 && (subtype == traits_.subtype || subtype == traits_.otherSubtype);
}

// The default leaves the frame untouched; only variants that must decode override it.
bool CSampleGrabberCB::PrepareFrame(GrabbedFrame&) { return true; }

size_t CSampleGrabberCB::FrameBytesPerPixel() const
{
    // Checked against the frame after PrepareFrame, so for MJPG it is the decoded RGB picture that
    // must hold 3 bytes per pixel.
    return subtype_ == kSubtypeRGB24 || subtype_ == kSubtypeMJPG ? 3 : 2;
}

int32_t CSampleGrabberCB::BufferCB(double sampleTime, const uint8_t* buffer, size_t length)
{
    if (length == 0 || buffer == nullptr || g_dropAllFrames || !Accepts(subtype_))
        return 0;
    GrabbedFrame frame{buffer, length, width_, height_};
    if (frame.width <= 0 || frame.height <= 0 || !PrepareFrame(frame))
        return 0;
    // Example: a 640x480 YUY2 frame needs at least 2 x 640 x 480 = 614400 bytes. Shorter frames
    // are dropped before they are counted.
    if (frame.length < FrameBytesPerPixel() * size_t(frame.width) * size_t(frame.height))
        return 0;
    CountFrame();
    // Read once, so the whole frame follows one request even if another thread changes it
    // meanwhile; SettleStill then answers only this value.
    const int32_t stillState = state_->stillState;
    switch (stillState) {
    case StillIdle:
        MeasurePreviewFrame();
        Deliver(frame, sampleTime);
        break;
    // While the device switches size, frames are discarded and the rate reads 0.
    case StillSwitching:
        ClearRate();
        break;
    case StillFromStream:
    case StillAtStillSize:
        ClearRate();
        if (!StillLengthFits(frame, stillState))
            break;
        TakeStillAndDeliver(frame, stillState, sampleTime);
        break;
    case StillRawDump:
        DumpRaw(frame);
        // Set back to idle after the dump whether or not the file was written, so one request
        // dumps one frame.
        state_->stillState = StillIdle;
        break;
    default:
        break;
    }
    return 0;
}

void CSampleGrabberCB::CountFrame()
{
    int32_t count = frameCount_;
    // At 2147483647 the counter restarts, so the next value is 1 and it never goes negative.
    if (count == std::numeric_limits<int32_t>::max())
        count = 0;
    frameCount_ = count + 1;
}

void CSampleGrabberCB::MeasurePreviewFrame()
{
    const Clock::time_point now = Clock::now();
    if (havePreview_) {
        // Example: 40000 microseconds between two preview frames give an interval of 40 ms and a
        // rate of 1 / 0.04 = 25 per second. A span of 0 reports a rate of 0 instead of dividing by
        // zero.
        double elapsed = std::chrono::duration<double, std::micro>(now - lastPreview_).count();
        if (elapsed < 0)
            elapsed = 0;
        frameInterval_ = elapsed / 1000.0;
        frameRate_ = elapsed > 0 ? 1.0 / (elapsed / 1000000.0) : 0.0;
    }
    lastPreview_ = now;
    havePreview_ = true;
}

void CSampleGrabberCB::ClearRate()
{
    frameRate_ = 0;
    frameInterval_ = 0;
}

bool CSampleGrabberCB::StillLengthFits(const GrabbedFrame& frame, int32_t stillState) const
{
    // Only the Tandem kinds are checked, and their frame must match the requested size exactly.
    // For example, a 1280x1024 still needs exactly 2 x 1280 x 1024 = 2621440 bytes, so frames
    // still at the old size are skipped. An unset size makes every frame wait.
    if (kind_ != DeviceKindTandem2 && kind_ != DeviceKindTandem3)
        return true;
    const FrameSize size = stillState == StillAtStillSize ? state_->stillSize.load() : state_->previewSize.load();
    if (size.width <= 0 || size.height <= 0)
        return false;
    return frame.length == FrameBytesPerPixel() * size_t(size.width) * size_t(size.height);
}

void CSampleGrabberCB::TakeStill(const GrabbedFrame& frame, int32_t stillState)
{
    SettleStill(stillState, StoreStill(frame));
}

void CSampleGrabberCB::SettleStill(int32_t stillState, bool stored)
{
    // Only settle the request this frame answered; the caller may have reset it meanwhile.
    int32_t expected = stillState;
    // If the request was reset or replaced while the frame was converted, the exchange fails and
    // the newer value stays.
    state_->stillState.compare_exchange_strong(expected, stored ? StillSaved : StillFailed);
}

// The still and the preview from one pass over the frame where the variant can; both
// stores are held for that pass only, the callback runs with the preview's alone.
void CSampleGrabberCB::TakeStillAndDeliver(const GrabbedFrame& frame, int32_t stillState, double sampleTime)
{
    // Without a callback no preview is needed, so only the still is taken, under the still lock
    // alone.
    if (!callback_) {
        TakeStill(frame, stillState);
        return;
    }
    PreviewStore& preview = PreviewStore::Instance();
    std::unique_lock<std::mutex> stillLock(StillStore::Lock(), std::defer_lock);
    std::unique_lock<std::mutex> previewLock(preview.Lock(), std::defer_lock);
    // std::lock takes both mutexes without deadlocking against a thread that locks them in the
    // other order.
    std::lock(stillLock, previewLock);
    preview.SetSampleTime(sampleTime);
    const bool stored = SizeStill(frame);
    const bool shown = frame.data && preview.EnsureSize(frame.width, frame.height);
    uint8_t* still = StillStore::Record().pixels;
    // When only one side could be prepared, only that conversion runs; if neither could, both
    // stores keep their old contents.
    if (stored && shown)
        ConvertStillAndDib(frame, still, preview.Pixels(), preview.StatusBlock());
    else if (stored)
        ConvertStill(frame, still);
    else if (shown)
        ConvertToDib(frame, preview.Pixels(), preview.StatusBlock());
    // The still store is released before the request is settled, so a reader woken by StillSaved
    // can take it, and the callback runs holding only the preview lock.
    stillLock.unlock();
    SettleStill(stillState, stored);
    if (shown)
        Publish(frame, preview);
}

void CSampleGrabberCB::ConvertStillAndDib(const GrabbedFrame& frame, uint8_t* still, uint8_t* dib,
                                          uint8_t* statusBlock)
{
    ConvertStill(frame, still);
    ConvertToDib(frame, dib, statusBlock);
}

bool CSampleGrabberCB::StoreStill(const GrabbedFrame& frame)
{
    std::lock_guard<std::mutex> lock(StillStore::Lock());
    // A failed size check leaves the store's previous contents, and TakeStill turns the request
    // into StillFailed.
    if (!SizeStill(frame))
        return false;
    ConvertStill(frame, StillStore::Record().pixels);
    return true;
}

// The caller holds the still store's lock.
bool CSampleGrabberCB::SizeStill(const GrabbedFrame& frame)
{
    // Uses the variant's own source bytes per pixel, so for MJPG's decoded picture this is 3 x
    // width x height.
    if (frame.length < traits_.sourceBytesPerPixel * size_t(frame.width) * size_t(frame.height))
        return false;
    return ImageRecord::Reallocate(StillStore::Record(), frame.width, frame.height, traits_.stillBits,
                                   traits_.stillChannels);
}

HRESULT CSampleGrabberCB::ConvertPreview(const GrabbedFrame& frame, PreviewStore& preview)
{
    if (!frame.data)
        return E_POINTER;
    if (!preview.EnsureSize(frame.width, frame.height))
        return E_OUTOFMEMORY;
    ConvertToDib(frame, preview.Pixels(), preview.StatusBlock());
    return S_OK;
}

// Without a frame callback nobody sees the preview, so it is not converted.
void CSampleGrabberCB::Deliver(const GrabbedFrame& frame, double sampleTime)
{
    if (!callback_)
        return;
    PreviewStore& preview = PreviewStore::Instance();
    std::lock_guard<std::mutex> lock(preview.Lock());
    preview.SetSampleTime(sampleTime);
    if (ConvertPreview(frame, preview) != S_OK)
        return;
    Publish(frame, preview);
}

// The caller holds the preview lock.
void CSampleGrabberCB::Publish(const GrabbedFrame& frame, PreviewStore& preview)
{
    // The header is set just before the callback so it describes the picture being delivered.
    preview.SetHeader(frame.width, frame.height);
    callback_(preview.Pixels(), int32_t(preview.Size()), &preview.Header(), preview.StatusBlock());
}

void CSampleGrabberCB::DumpRaw(const GrabbedFrame& frame)
{
    // Overwritten from the start each time, never truncated.
    FileDescriptor file(::open("RawData.raw", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    if (!file.IsOpen()) {
        WriteLog("BufferCB(): can't open RawData.raw");
        return;
    }
    // A failed write or close is only logged; BufferCB still clears the raw request.
    if (!file.WriteAll(frame.data, frame.length) || !file.Close())
        WriteLog("BufferCB(): writing RawData.raw failed");
}
