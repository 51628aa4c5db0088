/*
 * Adapts the process-wide DigitizerModel to the CameraDevice interface. Every instance forwards
 * its calls to the shared model, adding only the manual flag on reads, a pointer and plug check
 * for the tilt range, and the control window after a successful stream start. One static mutex
 * guards the lazily made model and the stored hotplug listener, so a model made later still
 * receives it.
 */
#include "VirtualDigitizer.h"

#include "ControlWindow.h"
#include "Scenario.h"

#include <cstdlib>
#include <mutex>

namespace {

constexpr int32_t kManual = 2;

std::mutex& SharedMutex()
{
    // Function-local statics are built on first use, so the mutex and listener exist before any
    // caller needs them.
    static std::mutex mutex;
    return mutex;
}

HotplugListener& SharedListener()
{
    static HotplugListener listener;
    return listener;
}

}  // namespace

VirtualDigitizer::VirtualDigitizer(std::shared_ptr<DigitizerModel> model) : m_model(std::move(model)) {}

std::shared_ptr<DigitizerModel> VirtualDigitizer::Model()
{
    static std::shared_ptr<DigitizerModel> model;
    std::lock_guard<std::mutex> lock(SharedMutex());
    // While the variable is unset, empty or "0", nothing is stored, so each call reads the
    // environment again and a later setting still takes effect.
    if (model)
        return model;
    const char* setting = std::getenv("LENSCORE_VIRTUAL_DIGITIZER");
    if (!setting || !*setting || std::string(setting) == "0")
        return nullptr;
    Scenario scenario;
    // "1" keeps the default scenario; any other value is taken as the path of a scenario file.
    if (std::string(setting) != "1")
        Scenario::Load(setting, &scenario);  // an unreadable file leaves the defaults
    model = std::make_shared<DigitizerModel>(scenario);
    // Passes on a listener that was registered before the model existed.
    model->SetHotplugListener(SharedListener());
    return model;
}

std::vector<std::unique_ptr<CameraDevice>> VirtualDigitizer::EnumerateFromEnvironment()
{
    std::vector<std::unique_ptr<CameraDevice>> devices;
    std::shared_ptr<DigitizerModel> model = Model();
    if (model && model->Plugged())
        devices.push_back(std::make_unique<VirtualDigitizer>(model));
    return devices;
}

void VirtualDigitizer::SetHotplugListener(HotplugListener listener)
{
    // Model() is called before the lock is taken because it locks the same non-recursive mutex
    // itself.
    std::shared_ptr<DigitizerModel> model = Model();
    {
        std::lock_guard<std::mutex> lock(SharedMutex());
        SharedListener() = listener;
    }
    if (model)
        model->SetHotplugListener(std::move(listener));
}

void VirtualDigitizer::ShowControlWindow()
{
    if (std::shared_ptr<DigitizerModel> model = Model())
        ControlWindow::ShowFor(model);
}

std::wstring VirtualDigitizer::FriendlyName() const
{
    return L"Virtual Film Digitizer";
}

std::wstring VirtualDigitizer::DevicePath() const
{
    return m_model->DevicePath();
}

std::vector<CameraFormat> VirtualDigitizer::Formats()
{
    return m_model->Formats();
}

HRESULT VirtualDigitizer::SelectFormat(const CameraFormat& format)
{
    return m_model->SelectFormat(format);
}

CameraFormat VirtualDigitizer::CurrentFormat() const
{
    return m_model->CurrentFormat();
}

HRESULT VirtualDigitizer::StartStreaming(FrameSink sink)
{
    HRESULT result = m_model->StartStreaming(std::move(sink));
    if (Succeeded(result))
        ControlWindow::ShowOnce(m_model);
    return result;
}

void VirtualDigitizer::StopStreaming()
{
    m_model->StopStreaming();
}

bool VirtualDigitizer::HasCameraTerminal() const
{
    return true;
}

HRESULT VirtualDigitizer::PutRoll(int32_t value, int32_t)
{
    return m_model->PutRoll(value);
}

HRESULT VirtualDigitizer::PutPanTilt(int32_t pan, int32_t tilt, int32_t)
{
    return m_model->PutPanTilt(pan, tilt);
}

HRESULT VirtualDigitizer::GetPanTilt(int32_t* pan, int32_t* tilt, int32_t* flags)
{
    HRESULT result = m_model->GetPanTilt(pan, tilt);
    // Flags are written only when the caller passed a pointer and the read succeeded.
    if (flags && Succeeded(result))
        *flags = kManual;
    return result;
}

HRESULT VirtualDigitizer::GetRangeTilt(CameraRange* range)
{
    if (!range)
        return E_POINTER;
    // The range comes from no model call, but it still fails once the device is unplugged.
    if (!m_model->Plugged())
        return DigitizerModel::kDeviceGone;
    *range = DigitizerModel::TiltRange();
    return S_OK;
}

HRESULT VirtualDigitizer::SetProperty(int index, int32_t value, int32_t)
{
    return m_model->SetProperty(index, value);
}

HRESULT VirtualDigitizer::GetProperty(int index, int32_t* value, int32_t* flags)
{
    HRESULT result = m_model->GetProperty(index, value);
    if (flags && Succeeded(result))
        *flags = kManual;
    return result;
}

HRESULT VirtualDigitizer::GetPropertyRange(int index, CameraRange* range)
{
    return m_model->GetPropertyRange(index, range);
}
