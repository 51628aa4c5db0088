/*
 * Drives camera properties of an attached device under one recursive lock. Standard calls pass a
 * normalised index to the device's property methods. The private protocol travels through
 * Pan/Tilt: a set sends the code as pan and the value as tilt. A get sends EXTENSION_GET with the
 * code, reads Pan/Tilt back and accepts the answer only when pan echoes the code. The lock is
 * recursive because Attach calls PrivateMode, which may call PrivateCommand_Set, each taking it
 * again.
 */
#include "CameraPropertiesBase.h"

#include "LenscoreGlobals.h"
#include "LenscoreLog.h"

namespace {

constexpr int32_t kFlagsManual = 2;
constexpr int32_t kPrivateModeRoll = 23;
constexpr int32_t kPrivateModeCode = 11;

bool PrivateKind(int32_t kind)
{
    switch (kind) {
    // Kinds that pass the gate; the kind is the process-wide one from LenscoreGlobals, not read
    // from the device.
    case 2: case 3: case 4: case 6: case 7: case 8:
        return true;
    default:
        return false;
    }
}

// Indexes outside 0 to 4 fall back to 0, so 7 or -1 address property 0.
int32_t NormalIndex(int32_t index) { return index >= 0 && index <= 4 ? index : 0; }

}  // namespace

int32_t CameraPropertiesBase::Attach(CameraDevice* device)
{
    if (device == nullptr)
        return 0;
    std::lock_guard<std::recursive_mutex> lock(lock_);
    device_ = device;
    // The result is ignored: Attach returns 1 even when the gate is shut or the device refuses the
    // private mode.
    PrivateMode();
    OnAttach();
    return 1;
}

void CameraPropertiesBase::Detach()
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    // The hook runs while device_ still points at the device.
    OnDetach();
    device_ = nullptr;
}

bool CameraPropertiesBase::Attached()
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    return device_ != nullptr;
}

// Only the digitizer families speak the private protocol; every other camera is
// refused silently so that a plain webcam never sees stray Pan/Tilt writes.
bool CameraPropertiesBase::GateOpen() const
{
    return device_ != nullptr && device_->HasCameraTerminal() && PrivateKind(LenscoreGlobals::DeviceKind());
}

HRESULT CameraPropertiesBase::PrivateMode()
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    if (!GateOpen())
        return E_FAIL;
    HRESULT hr = device_->PutRoll(kPrivateModeRoll, kFlagsManual);
    // When the Roll write fails, the same mode is requested as private command 11 with value 23,
    // and that command's result is returned.
    if (!Succeeded(hr)) {
        WriteLog("PrivateMode(): put_Roll() failed");
        hr = PrivateCommand_Set(kPrivateModeCode, kPrivateModeRoll);
    }
    return hr;
}

HRESULT CameraPropertiesBase::PrivateCommand_Set(int32_t code, int32_t value)
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    if (!GateOpen())
        return E_FAIL;
    CameraRange range;
    device_->GetRangeTilt(&range);  // the result does not matter; the firmware expects the query
    HRESULT hr = device_->PutPanTilt(code, value, kFlagsManual);
    if (!Succeeded(hr))
        WriteLog("PrivateCommand_Set(): put_PanTilt(pan: %d, tilt: %d) FAILED", code, value);
    return hr;
}

HRESULT CameraPropertiesBase::PrivateCommand_Get(int32_t code, int32_t* value)
{
    int32_t pan = -1;
    int32_t tilt = -1;
    {
        std::lock_guard<std::recursive_mutex> lock(lock_);
        if (!GateOpen())
            return E_FAIL;
        HRESULT hr = device_->PutPanTilt(EXTENSION_GET, code, kFlagsManual);
        if (!Succeeded(hr)) {
            WriteLog("PrivateCommand_Get(): put_PanTilt(pan: EXTENSION_GET, tilt: %d) FAILED", code);
            return hr;
        }
        int32_t flags = -1;
        hr = device_->GetPanTilt(&pan, &tilt, &flags);
        if (!Succeeded(hr)) {
            WriteLog("PrivateCommand_Get(): get_PanTilt() FAILED");
            return hr;
        }
    }
    // Compared after the lock is released, on local copies. When pan does not echo the code, the
    // reply answers some other request, so E_FAIL is returned and *value stays unchanged.
    if (pan == code) {
        if (value != nullptr)
            *value = tilt;
        return S_OK;
    }
    WriteLog("PrivateCommand_Get():");
    WriteLog("\t EXTENSION_GET(pan: %d) != get_PanTilt(pan: %d, tilt: %d)", code, pan, tilt);
    return E_FAIL;
}

// The standard calls share the property lock only to keep the device alive while they
// run; they never interleave with a private exchange's halves because those hold it too.
HRESULT CameraPropertiesBase::Set(int32_t index, int32_t value)
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    if (device_ == nullptr)
        return E_FAIL;
    return device_->SetProperty(NormalIndex(index), value, kFlagsManual);
}

HRESULT CameraPropertiesBase::Get(int32_t index, int32_t* value)
{
    // A null output gets E_POINTER before locking, whereas GetRange reports a null range as
    // E_FAIL.
    if (value == nullptr)
        return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(lock_);
    if (device_ == nullptr)
        return E_FAIL;
    int32_t flags = 0;
    return device_->GetProperty(NormalIndex(index), value, &flags);
}

HRESULT CameraPropertiesBase::GetRange(int32_t index, CameraRange* range)
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    if (device_ == nullptr || range == nullptr)
        return E_FAIL;
    return device_->GetPropertyRange(NormalIndex(index), range);
}
