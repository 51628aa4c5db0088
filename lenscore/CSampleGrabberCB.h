// Frame grabbers: one variant per device family, each turning the device's frames into
// a preview picture for the frame callback and, on request, a still in the still store.
// BufferCB runs on the device's streaming thread.
#pragma once

#include "CaptureState.h"
#include "ILenscore.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

struct GrabberSetup {
    int32_t width = 0;          // connected stream size
    int32_t height = 0;
    uint32_t subtype = 0;       // connected subtype (kSubtype... of CameraDevice.h)
    int32_t kind = 0;           // device kind at build time
    CaptureState* state = nullptr;
    FrameCallback callback = nullptr;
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

    // Guards the process-wide still store (StillStore).
    std::mutex& StillLock();

protected:
    explicit CSampleGrabberCB(const GrabberSetup& setup);
    virtual bool StoreStill(const uint8_t* frame, size_t length) = 0;
    virtual HRESULT ConvertPreview(const uint8_t* frame, size_t length) = 0;
    // (the implementation adds its own members below)
};
