// The device the dialog's window tests open: registers that the private channel writes
// and reads back, standard properties with ranges, a wire trace in the virtual
// digitizer's line format ("put_PanTilt 278 133", "put_Property 4 64"), a read that can
// be held on the wire, and unplugging. Its state lives in one ScriptedDevice shared by
// every handle, so it outlives the handle a removal makes the library delete.
#pragma once

#include "CameraDevice.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ScriptedDevice {
public:
    struct Script {
        std::wstring path = L"SIM:USB#VID_2861&PID_0001#SCRIPTED0";
        std::wstring name = L"Scripted Film Digitizer";
        bool cameraTerminal = true;
        std::map<int32_t, int32_t> registers;  // private codes
        std::map<int, CameraRange> ranges;     // standard properties the device has
        std::map<int, int32_t> properties;     // their values
    };

    explicit ScriptedDevice(Script script) : script_(std::move(script)) {}

    std::vector<std::string> Trace();
    void ClearTrace();
    // Every device call fails from now on.
    void Unplug();
    bool Plugged() const;

    // The next read of code waits on the wire (inside get_PanTilt) until Release.
    void HoldRead(int32_t code);
    // Waits until a held read has reached the wire; false after about 10 s.
    bool WaitUntilHeld();
    void Release();

private:
    friend class ScriptedCamera;

    Script script_;
    mutable std::mutex lock_;  // guards everything below and the script's maps
    std::condition_variable changed_;
    std::vector<std::string> trace_;
    int32_t pendingRead_ = 0;
    bool plugged_ = true;
    int32_t holdCode_ = -1;
    bool held_ = false;
    bool released_ = false;
};

// One handle on a ScriptedDevice, as the enumerator hands it to the library.
class ScriptedCamera : public CameraDevice {
public:
    explicit ScriptedCamera(std::shared_ptr<ScriptedDevice> device) : device_(std::move(device)) {}

    std::wstring FriendlyName() const override;
    std::wstring DevicePath() const override;
    std::vector<CameraFormat> Formats() override { return {{64, 48, kSubtypeUYVY}}; }
    HRESULT SelectFormat(const CameraFormat&) override { return S_OK; }
    CameraFormat CurrentFormat() const override { return {64, 48, kSubtypeUYVY}; }
    HRESULT StartStreaming(FrameSink) override;
    void StopStreaming() override {}
    bool HasCameraTerminal() const override;
    HRESULT PutRoll(int32_t value, int32_t flags) override;
    HRESULT PutPanTilt(int32_t pan, int32_t tilt, int32_t flags) override;
    HRESULT GetPanTilt(int32_t* pan, int32_t* tilt, int32_t* flags) override;
    HRESULT GetRangeTilt(CameraRange* range) override;
    HRESULT SetProperty(int index, int32_t value, int32_t flags) override;
    HRESULT GetProperty(int index, int32_t* value, int32_t* flags) override;
    HRESULT GetPropertyRange(int index, CameraRange* range) override;

private:
    // Under the device lock: whether the standard property can be reached.
    HRESULT Reachable(int index) const;

    std::shared_ptr<ScriptedDevice> device_;
};
