/*
 * Fakes a camera for the library: each ScriptedCamera forwards to one shared ScriptedDevice, whose
 * script answers property calls and whose registers are reached through pan/tilt. A pan/tilt put
 * with pan 0 selects the register the next get returns, and any other pan writes tilt into that
 * register. Property writes and register accesses go into the trace, and once the device is
 * unplugged every call here except GetRangeTilt's range fill fails. HoldRead, WaitUntilHeld and
 * Release let a test stop the command thread inside one register read, with all device state
 * guarded by one mutex.
 */
#include "ScriptedCamera.h"

#include <chrono>

namespace {
constexpr HRESULT kDeviceGone = static_cast<HRESULT>(0x8007048Fu);
}

std::wstring ScriptedCamera::FriendlyName() const { return device_->script_.name; }
std::wstring ScriptedCamera::DevicePath() const { return device_->script_.path; }
bool ScriptedCamera::HasCameraTerminal() const { return device_->script_.cameraTerminal; }
HRESULT ScriptedCamera::StartStreaming(FrameSink) { return device_->Plugged() ? S_OK : kDeviceGone; }

HRESULT ScriptedCamera::PutRoll(int32_t value, int32_t)
{
    std::lock_guard<std::mutex> lock(device_->lock_);
    if (!device_->plugged_)
        return kDeviceGone;
    device_->trace_.push_back("put_Roll " + std::to_string(value));
    return S_OK;
}

HRESULT ScriptedCamera::PutPanTilt(int32_t pan, int32_t tilt, int32_t)
{
    ScriptedDevice& d = *device_;
    std::lock_guard<std::mutex> lock(d.lock_);
    if (!d.plugged_)
        return kDeviceGone;
    d.trace_.push_back("put_PanTilt " + std::to_string(pan) + " " + std::to_string(tilt));
    if (pan == 0)
        d.pendingRead_ = tilt;
    else
        d.script_.registers[pan] = tilt;
    return S_OK;
}

HRESULT ScriptedCamera::GetPanTilt(int32_t* pan, int32_t* tilt, int32_t* flags)
{
    ScriptedDevice& d = *device_;
    std::unique_lock<std::mutex> lock(d.lock_);
    if (!d.plugged_)
        return kDeviceGone;
    // Only one read matches the hold: holdCode_ is cleared, WaitUntilHeld is woken, and the read
    // sleeps with the mutex released until Release.
    if (d.pendingRead_ == d.holdCode_) {
        d.holdCode_ = -1;
        d.held_ = true;
        d.changed_.notify_all();
        d.changed_.wait(lock, [&d] { return d.released_; });
    }
    *pan = d.pendingRead_;
    *tilt = d.script_.registers[d.pendingRead_];
    *flags = 2;
    d.trace_.push_back("get_PanTilt " + std::to_string(*pan) + " " + std::to_string(*tilt));
    return S_OK;
}

HRESULT ScriptedCamera::GetRangeTilt(CameraRange* range)
{
    // The fixed range is filled in even when the device is gone.
    range->minimum = -32768;
    range->maximum = 32767;
    return device_->Plugged() ? S_OK : kDeviceGone;
}

// Reads plugged_ without locking because every caller already holds lock_; the mutex is not
// recursive, so calling Plugged here would deadlock.
HRESULT ScriptedCamera::Reachable(int index) const
{
    if (!device_->plugged_)
        return kDeviceGone;
    return device_->script_.ranges.count(index) ? S_OK : E_FAIL;
}

HRESULT ScriptedCamera::SetProperty(int index, int32_t value, int32_t)
{
    ScriptedDevice& d = *device_;
    std::lock_guard<std::mutex> lock(d.lock_);
    if (HRESULT hr = Reachable(index); hr != S_OK)
        return hr;
    d.script_.properties[index] = value;
    d.trace_.push_back("put_Property " + std::to_string(index) + " " + std::to_string(value));
    return S_OK;
}

HRESULT ScriptedCamera::GetProperty(int index, int32_t* value, int32_t* flags)
{
    std::lock_guard<std::mutex> lock(device_->lock_);
    if (HRESULT hr = Reachable(index); hr != S_OK)
        return hr;
    *value = device_->script_.properties[index];
    *flags = 2;
    return S_OK;
}

HRESULT ScriptedCamera::GetPropertyRange(int index, CameraRange* range)
{
    std::lock_guard<std::mutex> lock(device_->lock_);
    if (HRESULT hr = Reachable(index); hr != S_OK)
        return hr;
    *range = device_->script_.ranges.at(index);
    return S_OK;
}

bool ScriptedDevice::Plugged() const
{
    std::lock_guard<std::mutex> lock(lock_);
    return plugged_;
}

void ScriptedDevice::Unplug()
{
    std::lock_guard<std::mutex> lock(lock_);
    plugged_ = false;
}

std::vector<std::string> ScriptedDevice::Trace()
{
    std::lock_guard<std::mutex> lock(lock_);
    return trace_;
}

void ScriptedDevice::ClearTrace()
{
    std::lock_guard<std::mutex> lock(lock_);
    trace_.clear();
}

void ScriptedDevice::HoldRead(int32_t code)
{
    std::lock_guard<std::mutex> lock(lock_);
    holdCode_ = code;
    // Resetting held_ and released_ keeps an earlier Release from letting this hold pass.
    held_ = false;
    released_ = false;
}

bool ScriptedDevice::WaitUntilHeld()
{
    std::unique_lock<std::mutex> lock(lock_);
    // False when no read of the held code arrives within 10 seconds.
    return changed_.wait_for(lock, std::chrono::seconds(10), [this] { return held_; });
}

void ScriptedDevice::Release()
{
    std::lock_guard<std::mutex> lock(lock_);
    // DialogFixture::TearDown calls this too; it frees a read even when none is held yet.
    released_ = true;
    changed_.notify_all();
}
