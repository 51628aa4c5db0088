// The virtual film digitizer as the library's enumerator sees it: a CameraDevice handle
// onto one process-wide device model (DigitizerModel). Switched on by the environment
// variable LENSCORE_VIRTUAL_DIGITIZER, value "1" or the path of a scenario file.
#pragma once

#include "CameraDevice.h"
#include "DigitizerModel.h"

#include <memory>
#include <string>
#include <vector>

class VirtualDigitizer : public CameraDevice {
public:
    explicit VirtualDigitizer(std::shared_ptr<DigitizerModel> model);

    // The virtual device when LENSCORE_VIRTUAL_DIGITIZER is set and the device is plugged
    // in; otherwise empty. Every handle talks to the same model.
    static std::vector<std::unique_ptr<CameraDevice>> EnumerateFromEnvironment();
    // Receives the model's unplug (false) and return (true) events.
    static void SetHotplugListener(HotplugListener listener);
    // The process-wide model, made on first use from the environment; null when off.
    static std::shared_ptr<DigitizerModel> Model();
    // Shows the control window (a wx GUI application must be running; the call may come
    // from any thread). Also shown on the first start of a stream.
    static void ShowControlWindow();

    std::wstring FriendlyName() const override;
    std::wstring DevicePath() const override;

    std::vector<CameraFormat> Formats() override;
    HRESULT SelectFormat(const CameraFormat& format) override;
    CameraFormat CurrentFormat() const override;

    HRESULT StartStreaming(FrameSink sink) override;
    void StopStreaming() override;

    bool HasCameraTerminal() const override;
    HRESULT PutRoll(int32_t value, int32_t flags) override;
    HRESULT PutPanTilt(int32_t pan, int32_t tilt, int32_t flags) override;
    HRESULT GetPanTilt(int32_t* pan, int32_t* tilt, int32_t* flags) override;
    HRESULT GetRangeTilt(CameraRange* range) override;

    HRESULT SetProperty(int index, int32_t value, int32_t flags) override;
    HRESULT GetProperty(int index, int32_t* value, int32_t* flags) override;
    HRESULT GetPropertyRange(int index, CameraRange* range) override;

private:
    std::shared_ptr<DigitizerModel> m_model;
};
