// A scripted camera at the device seam: a register model of the private channel that
// answers as the digitizer does, a trace of every exchange in the virtual digitizer's
// wire-trace format, scripted failures, and a streaming thread that sends frames.
#pragma once

#include "CameraDevice.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

class FakeCameraDevice : public CameraDevice {
public:
    struct Script {
        std::wstring name = L"Virtual Film Digitizer";
        std::wstring path = L"SIM:USB#VID_2861&PID_0001#VIRTUAL0";
        std::vector<CameraFormat> formats;
        bool cameraTerminal = true;
        bool rollFails = false;
        bool getFails = false;
        int32_t echoOffset = 0;               // added to the echoed pan
        std::set<int32_t> failingWrites;      // codes whose write fails
        std::set<int32_t> failingReads;       // codes whose read request fails
        HRESULT startResult = S_OK;
        int frameIntervalMs = 5;
        std::map<int32_t, int32_t> registers;
        // While set, a streaming device sends nothing (shared by every handle of the device).
        std::shared_ptr<std::atomic<bool>> silent = std::make_shared<std::atomic<bool>>(false);
        // Once set, the device has left: it is no longer listed, every call on a handle fails
        // with LENSCORE_E_DEVICE_GONE and a stream sends nothing (shared by every handle).
        std::shared_ptr<std::atomic<bool>> gone = std::make_shared<std::atomic<bool>>(false);
        // Runs at the end of every successful stream start with the handle's start count
        // (on a digitizer the open's probe is start 1, its run start 2).
        std::function<void(int)> onStart;
    };

    explicit FakeCameraDevice(Script script);
    ~FakeCameraDevice() override;

    std::wstring FriendlyName() const override { return script_.name; }
    std::wstring DevicePath() const override { return script_.path; }
    std::vector<CameraFormat> Formats() override { return script_.formats; }
    HRESULT SelectFormat(const CameraFormat& format) override;
    CameraFormat CurrentFormat() const override;
    HRESULT StartStreaming(FrameSink sink) override;
    void StopStreaming() override;
    bool HasCameraTerminal() const override { return script_.cameraTerminal; }
    HRESULT PutRoll(int32_t value, int32_t flags) override;
    HRESULT PutPanTilt(int32_t pan, int32_t tilt, int32_t flags) override;
    HRESULT GetPanTilt(int32_t* pan, int32_t* tilt, int32_t* flags) override;
    HRESULT GetRangeTilt(CameraRange* range) override;
    HRESULT SetProperty(int index, int32_t value, int32_t flags) override;
    HRESULT GetProperty(int index, int32_t* value, int32_t* flags) override;
    HRESULT GetPropertyRange(int index, CameraRange* range) override;

    std::vector<std::string> Trace();
    void ClearTrace();
    int32_t Register(int32_t code);
    int StartCount() const { return starts_; }
    int SelectCount() const { return selects_; }
    bool Streaming() const { return streaming_; }

    // Runs inside GetPanTilt before it answers (to hold an exchange on the wire).
    std::function<void()> beforeAnswer;
    // Runs when the device object is destroyed.
    std::function<void()> onDestroy;

private:
    void Record(const std::string& line);
    void Produce(FrameSink sink);

    Script script_;
    mutable std::mutex lock_;
    std::vector<std::string> trace_;
    int32_t pendingRead_ = 0;
    CameraFormat current_{};
    std::map<int, int32_t> properties_;
    std::atomic<bool> streaming_{false};
    std::atomic<int> starts_{0};
    std::atomic<int> selects_{0};
    std::thread producer_;
};
