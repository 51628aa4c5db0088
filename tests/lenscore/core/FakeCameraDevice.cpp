/*
 * Implements the scripted camera: each call checks the shared gone flag and the scripted failures
 * before acting on state guarded by lock_. The private channel is a register model. PutPanTilt
 * with pan 0 selects register tilt for the next read, and a nonzero pan writes tilt into register
 * pan. GetPanTilt answers the selected code plus echoOffset, together with that register's value.
 * Successful channel calls are appended to the trace. StartStreaming runs Produce on its own
 * thread until StopStreaming clears streaming_ and joins it.
 */
#include "FakeCameraDevice.h"

#include <chrono>

FakeCameraDevice::FakeCameraDevice(Script script) : script_(std::move(script))
{
    // With no formats, current_ stays zero-initialised.
    if (!script_.formats.empty())
        current_ = script_.formats.front();
}

FakeCameraDevice::~FakeCameraDevice()
{
    // The producer thread uses this object, so it is joined before onDestroy runs and before
    // members are destroyed.
    StopStreaming();
    if (onDestroy)
        onDestroy();
}

HRESULT FakeCameraDevice::SelectFormat(const CameraFormat& format)
{
    if (*script_.gone)
        return LENSCORE_E_DEVICE_GONE;
    std::lock_guard<std::mutex> lock(lock_);
    ++selects_;
    current_ = format;
    return S_OK;
}

CameraFormat FakeCameraDevice::CurrentFormat() const
{
    std::lock_guard<std::mutex> lock(lock_);
    return current_;
}

HRESULT FakeCameraDevice::StartStreaming(FrameSink sink)
{
    // Counted before any check, so failed starts also use up a start number that onStart sees.
    int start = ++starts_;
    if (*script_.gone)
        return LENSCORE_E_DEVICE_GONE;
    if (script_.startResult != S_OK)
        return script_.startResult;
    // Joins any earlier producer first; assigning a new std::thread over a joinable one would
    // terminate the program.
    StopStreaming();
    streaming_ = true;
    producer_ = std::thread(&FakeCameraDevice::Produce, this, std::move(sink));
    if (script_.onStart)
        script_.onStart(start);
    return S_OK;
}

void FakeCameraDevice::StopStreaming()
{
    streaming_ = false;
    if (producer_.joinable())
        producer_.join();
}

void FakeCameraDevice::Produce(FrameSink sink)
{
    // The format is read once, so a SelectFormat during streaming only applies from the next
    // start. A 64x48 UYVY stream sends 64*48*2 = 6144 bytes per frame.
    CameraFormat format = CurrentFormat();
    size_t bytes = format.subtype == kSubtypeRGB24 ? 3u : 2u;
    std::vector<uint8_t> frame(static_cast<size_t>(format.width) * static_cast<size_t>(format.height) * bytes, 0x80);
    while (streaming_) {
        if (sink && !*script_.silent && !*script_.gone)
            sink(frame.data(), frame.size());
        std::this_thread::sleep_for(std::chrono::milliseconds(script_.frameIntervalMs));
    }
}

void FakeCameraDevice::Record(const std::string& line)
{
    std::lock_guard<std::mutex> lock(lock_);
    trace_.push_back(line);
}

HRESULT FakeCameraDevice::PutRoll(int32_t value, int32_t)
{
    if (*script_.gone)
        return LENSCORE_E_DEVICE_GONE;
    if (script_.rollFails)
        return E_FAIL;
    Record("put_Roll " + std::to_string(value));
    return S_OK;
}

HRESULT FakeCameraDevice::PutPanTilt(int32_t pan, int32_t tilt, int32_t)
{
    if (*script_.gone)
        return LENSCORE_E_DEVICE_GONE;
    // A read request is matched against failingReads by the code in tilt; a write is matched
    // against failingWrites by the code in pan.
    if ((pan != 0 && script_.failingWrites.count(pan)) || (pan == 0 && script_.failingReads.count(tilt)))
        return E_FAIL;
    // Recorded before lock_ is taken, because Record locks the same non-recursive mutex itself.
    Record("put_PanTilt " + std::to_string(pan) + " " + std::to_string(tilt));
    std::lock_guard<std::mutex> lock(lock_);
    if (pan == 0)
        pendingRead_ = tilt;
    else
        script_.registers[pan] = tilt;
    return S_OK;
}

HRESULT FakeCameraDevice::GetPanTilt(int32_t* pan, int32_t* tilt, int32_t* flags)
{
    // Runs before the gone check and before any lock, so a test can hold the exchange here.
    if (beforeAnswer)
        beforeAnswer();
    if (*script_.gone)
        return LENSCORE_E_DEVICE_GONE;
    if (script_.getFails)
        return E_FAIL;
    {
        // operator[] inserts 0 for a code never written, so reading an unknown register answers 0.
        std::lock_guard<std::mutex> lock(lock_);
        *pan = pendingRead_ + script_.echoOffset;
        *tilt = script_.registers[pendingRead_];
        *flags = 2;
    }
    Record("get_PanTilt " + std::to_string(*pan) + " " + std::to_string(*tilt));
    return S_OK;
}

HRESULT FakeCameraDevice::GetRangeTilt(CameraRange* range)
{
    range->minimum = -32768;
    range->maximum = 32767;
    return S_OK;
}

HRESULT FakeCameraDevice::SetProperty(int index, int32_t value, int32_t)
{
    if (index == CameraPropertyIris)
        return E_FAIL;  // a camera without an iris control
    std::lock_guard<std::mutex> lock(lock_);
    properties_[index] = value;
    return S_OK;
}

HRESULT FakeCameraDevice::GetProperty(int index, int32_t* value, int32_t* flags)
{
    if (index == CameraPropertyIris)
        return E_FAIL;
    std::lock_guard<std::mutex> lock(lock_);
    *value = properties_[index];
    *flags = 2;
    return S_OK;
}

HRESULT FakeCameraDevice::GetPropertyRange(int index, CameraRange* range)
{
    if (index == CameraPropertyIris)
        return E_FAIL;
    // The range is derived from the index: index 3 gives -30 to 103 with default 3.
    range->minimum = -10 * index;
    range->maximum = 100 + index;
    range->defaultValue = index;
    return S_OK;
}

std::vector<std::string> FakeCameraDevice::Trace()
{
    std::lock_guard<std::mutex> lock(lock_);
    return trace_;
}

void FakeCameraDevice::ClearTrace()
{
    std::lock_guard<std::mutex> lock(lock_);
    trace_.clear();
}

int32_t FakeCameraDevice::Register(int32_t code)
{
    std::lock_guard<std::mutex> lock(lock_);
    return script_.registers[code];
}
