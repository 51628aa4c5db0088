// Frame grabbers: one variant per device family, each turning the device's frames into
// a preview picture for the frame callback and, on request, a still in the still store.
// BufferCB runs on the device's streaming thread.
#pragma once

#include "CaptureState.h"
#include "ILenscore.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

class PreviewStore;

struct GrabberSetup {
    int32_t width = 0;          // connected stream size
    int32_t height = 0;
    uint32_t subtype = 0;       // connected subtype (kSubtype... of CameraDevice.h)
    int32_t kind = 0;           // device kind at build time
    CaptureState* state = nullptr;
    FrameCallback callback = nullptr;
};

// One frame as the variants see it: for MJPG the decoded picture, else the device's bytes.
struct GrabbedFrame {
    const uint8_t* data = nullptr;
    size_t length = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// What a variant reads and what it keeps as a still.
struct GrabberTraits {
    uint32_t subtype;              // the connected subtype it reads
    uint32_t otherSubtype;         // a second one it reads the same way (or 0)
    size_t sourceBytesPerPixel;    // minimum frame length = width x height x this
    int32_t stillBits;
    int32_t stillChannels;
};

class CSampleGrabberCB {
public:
    // The variant for this device, or null when no grabber fits the kind.
    // preferredSubtype is the controller's requested subtype (videoSubtype).
    static std::unique_ptr<CSampleGrabberCB> Create(bool gray16, uint32_t preferredSubtype, const GrabberSetup& setup);

    // While set, every frame is dropped (the device is about to leave for an update).
    static void SetDropAllFrames(bool drop);

    virtual ~CSampleGrabberCB();

    // The frame entry point; always returns 0.
    int32_t BufferCB(double sampleTime, const uint8_t* buffer, size_t length);

    double FrameRate() const;      // 0 while no two preview frames were measured
    double FrameInterval() const;  // milliseconds
    int32_t FrameCount() const;

    // The stream size changed while stopped.
    void SetSize(int32_t width, int32_t height);

    // Guards the process-wide still store (StillStore). The store outlives every
    // grabber, so this is the store's own lock.
    std::mutex& StillLock();

    // Whether this variant can read frames of the given connected subtype. Frames of a
    // subtype it cannot read are dropped.
    bool Accepts(uint32_t subtype) const;

    uint32_t Subtype() const { return subtype_; }
    int32_t Kind() const { return kind_; }

    // Sets the frame counter (tests of the wrap at 2147483647).
    void SetFrameCountForTest(int32_t count) { frameCount_ = count; }

protected:
    CSampleGrabberCB(const GrabberSetup& setup, const GrabberTraits& traits);

    // Takes the still store's lock, checks the minimum length, sizes the store and
    // converts. False leaves the store as it was.
    bool StoreStill(const GrabbedFrame& frame);
    // Sizes the preview buffer and converts; the caller holds the preview lock.
    HRESULT ConvertPreview(const GrabbedFrame& frame, PreviewStore& preview);

    // Step 3 for compressed frames: replaces the frame by its decoded picture. False
    // drops the frame.
    virtual bool PrepareFrame(GrabbedFrame& frame);

    virtual void ConvertStill(const GrabbedFrame& frame, uint8_t* still) = 0;
    // Writes width x height x 3 bytes of bottom-up BGR into dib.
    virtual void ConvertToDib(const GrabbedFrame& frame, uint8_t* dib, uint8_t* statusBlock) = 0;
    // Both of the above; a variant may do them in one pass over the frame.
    virtual void ConvertStillAndDib(const GrabbedFrame& frame, uint8_t* still, uint8_t* dib, uint8_t* statusBlock);

private:
    using Clock = std::chrono::steady_clock;

    size_t FrameBytesPerPixel() const;
    void CountFrame();
    void MeasurePreviewFrame();
    void ClearRate();
    bool StillLengthFits(const GrabbedFrame& frame, int32_t stillState) const;
    void TakeStill(const GrabbedFrame& frame, int32_t stillState);
    void TakeStillAndDeliver(const GrabbedFrame& frame, int32_t stillState, double sampleTime);
    bool SizeStill(const GrabbedFrame& frame);
    void SettleStill(int32_t stillState, bool stored);
    void Publish(const GrabbedFrame& frame, PreviewStore& preview);
    void Deliver(const GrabbedFrame& frame, double sampleTime);
    void DumpRaw(const GrabbedFrame& frame);

    const GrabberTraits traits_;
    std::atomic<int32_t> width_;   // written while stopped, read by the streaming thread
    std::atomic<int32_t> height_;
    const uint32_t subtype_;
    const int32_t kind_;
    CaptureState ownState_;        // stands in when the setup gives no state
    CaptureState* state_;
    const FrameCallback callback_;

    // Written by the streaming thread only; the atomics are read by any thread.
    Clock::time_point lastPreview_{};
    bool havePreview_ = false;
    std::atomic<double> frameRate_{0};
    std::atomic<double> frameInterval_{0};
    std::atomic<int32_t> frameCount_{0};
};
