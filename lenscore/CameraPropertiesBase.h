// The camera's controls while a graph is open: the private command channel carried
// over the camera terminal's Roll and Pan/Tilt controls, and the standard properties.
#pragma once

#include "CameraDevice.h"
#include "ILenscore.h"

#include <cstdint>
#include <mutex>

class CameraPropertiesBase {
public:
    // Pan value of a read request; a write's pan carries its code, never 0.
    static constexpr int32_t EXTENSION_GET = 0;

    virtual ~CameraPropertiesBase() = default;

    // Returns 0 for a null device, else switches the device to private mode, runs
    // OnAttach and returns 1. The device stays owned by the caller.
    int32_t Attach(CameraDevice* device);
    // Waits for an exchange in progress, runs OnDetach and forgets the device.
    void Detach();
    bool Attached();

    HRESULT PrivateMode();
    HRESULT PrivateCommand_Set(int32_t code, int32_t value);
    HRESULT PrivateCommand_Get(int32_t code, int32_t* value);

    // Standard properties 0..4 (exposure, zoom, focus, iris, gain); other indices mean 0.
    HRESULT Set(int32_t index, int32_t value);
    HRESULT Get(int32_t index, int32_t* value);
    HRESULT GetRange(int32_t index, CameraRange* range);

protected:
    virtual void OnAttach() = 0;
    virtual void OnDetach() = 0;

private:
    bool GateOpen() const;

    // The property lock: one exchange (a write, or a write and its read-back) at a time.
    // Re-entrant because PrivateMode's fallback writes under the same hold.
    std::recursive_mutex lock_;
    CameraDevice* device_ = nullptr;  // written under lock_ by Attach and Detach, read under lock_
};
