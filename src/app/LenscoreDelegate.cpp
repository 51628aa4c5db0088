/*
 * Binds the digitizer library at run time and wraps its controller for the rest of the program.
 * GetLenscore loads the library and creates the controller, LoadDevice adds the log file and the
 * device search, and InitGraph builds the graph that StartPreview and the mode switches rebuild
 * through CloseGraphAndWait. The controller, device index, scan mode, frame size and cached device
 * values live in this one delegate, and callers read them between these calls. Most commands
 * forward one call and count only a result of exactly 1 as success.
 */
#include "app/LenscoreDelegate.h"

#include "settings/AppPaths.h"
#include "app/LenscoreEventSink.h"
#include "capture/StatusFlags.h"

#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace Global {
// Has static storage, so it is destroyed after main returns; its destructor's Release runs only if
// the explicit call has not already released everything.
LenscoreDelegate g_camera;
}

namespace {

constexpr int kCodeModel = 0x100;
constexpr int kCodeDpi = 0x101;
constexpr int kCodeControl = 0x1100;
constexpr int kCodeLostStills = 14;
constexpr int kCodeValue2001 = 0x2001;
constexpr int kCodePosFeedback = 0x85;
constexpr int kPlusModelValue = 4;
constexpr int kPlusJpegQuality = 90;
constexpr int kFirmwareWithLostSignal = 8197;

// No-op hooks that replace a null frame callback or lost-watch reset, so the library and
// SetCaptureExposures can call the stored hooks without checking them.
void NoFrame(const uint8_t*, int32_t, const BitmapInfoHeader*, const uint8_t*) {}
void NoReset() {}

void Sleep(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Copies the still's samples into the cleared RGB image; unknown layouts stay black.
void ConvertStill(const StillImageRecord& still, wxImage& image)
{
    unsigned char* rgb = image.GetData();
    // Expected samples against delivered bytes: a 4 x 2 still has 8 pixels, and a missing buffer
    // or a non-positive length counts as 0 bytes, so nothing is copied.
    const size_t pixels = static_cast<size_t>(still.width) * still.height;
    const size_t available = still.pixels && still.byteLength > 0 ? static_cast<size_t>(still.byteLength) : 0;
    if (still.bitsPerSample == 8 && still.channels == 3) {
        // Interleaved 8-bit RGB already matches wxImage's layout, so one copy is enough; a short
        // buffer fills only the leading pixels.
        std::memcpy(rgb, still.pixels, std::min(available, pixels * 3));
        return;
    }
    const int step = still.bitsPerSample == 16 ? 2 : 1;
    if (still.channels != 1 || (still.bitsPerSample != 8 && still.bitsPerSample != 16))
        return;
    // The high byte of a little-endian 16-bit sample is its second byte.
    const uint8_t* sample = still.pixels + (step - 1);
    // Example: a 16-bit grey 4 x 2 still with 10 bytes gives count min(5, 8) = 5, so the first
    // five pixels turn grey and the last three stay black.
    const size_t count = std::min(available / step, pixels);
    for (size_t i = 0; i < count; ++i, sample += step, rgb += 3)
        rgb[0] = rgb[1] = rgb[2] = *sample;
}

}  // namespace

LenscoreDelegate::LenscoreDelegate() : m_frameCallback(NoFrame), m_lostWatchReset(NoReset) {}

LenscoreDelegate::~LenscoreDelegate()
{
    Release();
}

bool LenscoreDelegate::GetLenscore()
{
    return GetLenscore(AppPaths::ExecutableFolder());
}

bool LenscoreDelegate::GetLenscore(const wxString& libraryFolder)
{
    // Drops any earlier controller and library first, so a second call rebinds rather than keeping
    // the old controller or loading on top of it.
    Release();
    wxFileName file(libraryFolder, kLibraryName);
    file.MakeAbsolute();
    // A path with a folder is never looked up along the system's search path.
    if (!m_library.Load(file.GetFullPath(), wxDL_NOW)) {
        wxLogStatus("Load %s failed!", kLibraryName);
        return false;
    }
    if (!m_library.HasSymbol("CreateLenscore")) {
        wxLogStatus("GetProcAddress() failed!");
        // Without the factory the library is unloaded again and the delegate stays unbound.
        m_library.Unload();
        return false;
    }
    auto create = reinterpret_cast<CreateLenscoreFn>(m_library.GetSymbol("CreateLenscore"));
    ILenscore* controller = create();
    if (!controller)
        return false;
    // Adopt takes ownership; Release later deletes the controller before the library is unloaded.
    Adopt(controller);
    return true;
}

bool LenscoreDelegate::LoadDevice(const wxString& logPath, const wxString& libraryFolder)
{
    // An empty folder selects the program's own folder.
    const bool loaded = libraryFolder.empty() ? GetLenscore() : GetLenscore(libraryFolder);
    if (!loaded) {
        wxLogStatus("GetLenscore() failed!");
        return false;
    }
    m_controller->SetLogFile(logPath.wc_str());
    if (!SearchDevice()) {
        wxLogStatus("Could not find specified device!");
        return false;
    }
    return true;
}

bool LenscoreDelegate::ConnectDevice()
{
    // The log file goes into the data folder, while the library still comes from the program's
    // folder.
    return LoadDevice(wxFileName(Global::g_paths.dataDir, "Lenscore.log").GetFullPath());
}

bool LenscoreDelegate::RedetectDevice()
{
    // Searches again with the bound controller without reloading the library; false when unbound.
    return SearchDevice();
}

void LenscoreDelegate::Adopt(ILenscore* controller)
{
    // Adopting the pointer that is already held keeps the object alive instead of deleting what is
    // then stored.
    if (m_controller != controller)
        delete m_controller;
    m_controller = controller;
}

void LenscoreDelegate::Release()
{
    // The controller's code lives in the library: destroy it before unloading.
    delete m_controller;
    m_controller = nullptr;
    if (m_library.IsLoaded())
        m_library.Unload();
}

bool LenscoreDelegate::SearchDevice()
{
    if (!m_controller)
        return false;
    DeviceList devices;
    // A count of zero or less means no devices or a failed listing.
    if (m_controller->EnumDevices(&devices) <= 0)
        return false;
    for (size_t i = 0; i < devices.size(); ++i) {
        const int kind = devices[i].kind;
        // The first device of either 8 mm kind wins; its list position becomes the index that
        // InitGraph passes to the library.
        if (kind == DeviceKindSuper8 || kind == DeviceKindRegular8) {
            m_deviceIndex = static_cast<int>(i);
            m_controller->SetVideoFormat(1);
            m_deviceKind = kind;
            return true;
        }
    }
    return false;
}

bool LenscoreDelegate::InitGraph(LenscoreEventSink* sink, wxWindow* previewControl, int mode)
{
    // Cleared first, so DeviceGone reports only the outcome of this build.
    m_deviceGone = false;
    if (!m_controller)
        return false;
    m_sink = sink;
    m_previewControl = previewControl;
    Global::ResetStatusFlags();
    // No graph can be built until SearchDevice has chosen a device.
    if (m_deviceIndex < 0)
        return false;

    // Reset in place: the library is given this cache's address and keeps it while the graph is
    // open.
    m_propertyCache = PropertyCache{};
    // The plus model always builds at size index 1; the other model uses mode, which is 0 for
    // preview and 1 for capture as SwitchMode passes it.
    const int sizeIndex = m_plusModel ? 1 : mode;
    const HRESULT hr = m_controller->InitStillGraph(sink ? sink->NotifyTarget() : nullptr, m_frameCallback,
                                                    m_deviceIndex, sizeIndex, &m_propertyCache, 1);
    FrameSize size{0, 0};
    m_controller->GetFrameSize(&size, 1);
    m_frameWidth = size.width;
    m_frameHeight = size.height;
    m_deviceGone = hr == LENSCORE_E_DEVICE_GONE;
    // Any non-negative HRESULT counts as success, S_FALSE included; only the device-gone error
    // sets m_deviceGone.
    return hr >= 0;
}

bool LenscoreDelegate::StartPreview(LenscoreEventSink* sink, wxWindow* previewControl)
{
    // Preview is always built at size index 0.
    if (!InitGraph(sink, previewControl, 0))
        return false;
    // A run ended without its switch back (the page left, the program stopped) leaves the
    // digitizer in capture mode: it would go on moving film and sending stills for nobody.
    if (m_scanMode == 2 && m_plusModel) {
        // The plus model switches back while its graph runs; the other model needs the graph
        // stopped, as SendScanModeStopped does it.
        m_controller->SetScanMode(1);
        m_scanMode = 1;
    } else if (m_scanMode == 2) {
        m_controller->StopGraph();
        SendScanModeStopped(1);
    }
    return true;
}

bool LenscoreDelegate::SwitchToCapture()
{
    // Capture is scan mode 2 at size index 1; preview is mode 1 at index 0.
    return SwitchMode(2, 1);
}

bool LenscoreDelegate::SwitchToPreview()
{
    return SwitchMode(1, 0);
}

bool LenscoreDelegate::SwitchMode(int scanMode, int sizeIndex)
{
    m_deviceGone = false;
    // Needs the sink and preview control stored by an earlier InitGraph; after ClearPreviewControl
    // every switch fails here.
    if (!m_controller || !m_sink || !m_previewControl)
        return false;
    if (m_plusModel) {
        // The larger model changes mode while the graph keeps running.
        m_controller->SetScanMode(scanMode);
        m_scanMode = scanMode;
        return true;
    }
    // The digitizer starts its capture cycle as soon as it runs in capture mode: every still
    // it took while the graph still had the preview size would be lost to the capture (the
    // search cannot use it, and the film has moved on). So capture mode is sent only once
    // the graph runs at the still size; preview mode is sent before leaving it.
    m_controller->StopGraph();
    // When going to preview, mode 1 is sent while the old still-size graph is stopped; that graph
    // then runs until CloseGraphAndWait closes it.
    if (scanMode != 2)
        SendScanModeStopped(scanMode);
    CloseGraphAndWait();
    bool built = InitGraph(m_sink, m_previewControl, sizeIndex);
    // When going to capture, the new still-size graph is stopped, set to mode 2 and run again.
    if (built && scanMode == 2) {
        m_controller->StopGraph();
        SendScanModeStopped(scanMode);
    }
    // A failed build is closed as well, so no half-built graph stays open.
    if (!built)
        CloseGraphAndWait();
    return built;
}

// The smaller model takes a mode change only while its graph is stopped.
void LenscoreDelegate::SendScanModeStopped(int scanMode)
{
    // The mode is stored before RunGraph restarts streaming, because the streaming thread reads
    // it.
    m_controller->SetScanMode(scanMode);
    m_scanMode = scanMode;
    m_controller->RunGraph();
}

void LenscoreDelegate::CloseGraphAndWait()
{
    if (m_controller) {
        m_controller->CloseGraph();
        constexpr int kPollMs = 100;
        int waited = 0;
        // State 0 means closed. The loop polls every 100 ms, so the default 15000 ms limit allows
        // at most 150 waits before it gives up.
        while (m_controller->GetGraphState() != 0) {
            if (waited >= m_closeWaitLimitMs) {
                wxLogStatus("LenscoreDelegate: the graph did not close within %d ms.", m_closeWaitLimitMs);
                break;
            }
            Sleep(kPollMs);
            waited += kPollMs;
        }
    }
    // Cleared even without a controller or after a timeout, so GetCurrentFrameSize reads 0 x 0
    // until the next build.
    m_frameWidth = m_frameHeight = 0;
    // This also clears the device-lost flag; ProgramCaptureServices saves that flag across this
    // call.
    Global::ResetStatusFlags();
    Sleep(100);
}

bool LenscoreDelegate::IsGraphClosed()
{
    // An unbound delegate counts as closed.
    return !m_controller || m_controller->GetGraphState() == 0;
}

void LenscoreDelegate::ClearPreviewControl()
{
    // Afterwards SwitchMode fails until InitGraph is given a control again.
    m_previewControl = nullptr;
}

int LenscoreDelegate::GetFirmwareVersion()
{
    return m_controller ? m_controller->GetFirmwareVersion() : 0;
}

void LenscoreDelegate::DetectPlusModel()
{
    int32_t value = 0;
    // A failed read leaves m_plusModel unchanged, which is 1 before the first detection.
    if (!m_controller || !IsOne(m_controller->GetPrivate(kCodeModel, &value)))
        return;
    m_plusModel = value == kPlusModelValue ? 1 : 0;
    // -1 leaves the JPEG quality to the encoder's default.
    m_controller->jpegQuality = m_plusModel ? kPlusJpegQuality : -1;
}

int LenscoreDelegate::GetStoredDpi()
{
    // -1 means not read yet; a successful read or write fills the cache, so later calls do not ask
    // the device again.
    if (m_storedDpi >= 0)
        return m_storedDpi;
    if (!m_controller)
        return 0;
    int32_t value = 0;
    if (IsOne(m_controller->GetPrivate(kCodeDpi, &value)))
        m_storedDpi = value;
    // Without a controller the result is 0; a failed read returns -1 and is retried on the next
    // call.
    return m_storedDpi;
}

bool LenscoreDelegate::SetStoredDpi(int dpi)
{
    if (!m_controller || !IsOne(m_controller->SetPrivate(kCodeDpi, dpi)))
        return false;
    m_storedDpi = dpi;
    return true;
}

int LenscoreDelegate::GetStoredSearchWidth()
{
    if (m_storedSearchWidth >= 0)
        return m_storedSearchWidth;
    if (!m_controller)
        return 0;
    int32_t value = 0;
    if (IsOne(m_controller->GetSearchWidth(&value)))
        m_storedSearchWidth = value;
    return m_storedSearchWidth;
}

bool LenscoreDelegate::SetStoredSearchWidth(int width)
{
    // The cache changes only after the device has accepted the new width.
    if (!m_controller || !IsOne(m_controller->SetSearchWidth(width)))
        return false;
    m_storedSearchWidth = width;
    return true;
}

wxString LenscoreDelegate::ReadSerialNumber(bool& ok)
{
    ok = false;
    // The device is read only once; later calls reuse the 12-byte buffer.
    if (!m_serialRead) {
        if (!m_controller || !IsOne(m_controller->GetSerialNumber(m_serial)))
            return wxString();
        m_serialRead = true;
    }
    ok = true;
    // strnlen stops at 12, so a serial that fills the buffer without a terminator is still
    // bounded.
    const size_t length = strnlen(m_serial, sizeof m_serial);
    wxString text(m_serial, wxConvLibc, length);
    // If the C library's conversion rejects the bytes, each byte is taken as one character
    // instead, so a non-empty serial never comes back empty.
    return text.empty() && length ? wxString::From8BitData(m_serial, length) : text;
}

int LenscoreDelegate::ReadControlBit0()
{
    int32_t value = 0;
    if (!m_controller || !IsOne(m_controller->GetPrivate(kCodeControl, &value)))
        return -1;
    // Returns -1 on failure, otherwise the bit: a value of 0x8001 gives 1 here and also 1 from
    // ReadControlBit15.
    return value & 1;
}

int LenscoreDelegate::ReadControlBit15()
{
    int32_t value = 0;
    if (!m_controller || !IsOne(m_controller->GetPrivate(kCodeControl, &value)))
        return -1;
    return (value >> 15) & 1;
}

bool LenscoreDelegate::RequestStill()
{
    return m_controller && IsOne(m_controller->RequestStill());
}

void LenscoreDelegate::ResetStill()
{
    if (m_controller)
        m_controller->ResetStill();
}

bool LenscoreDelegate::GrabStillImage(wxImage& image)
{
    if (!m_controller)
        return false;
    StillImageRecord still{};
    const bool got = IsOne(m_controller->GetStillImage(&still));
    if (got && still.width > 0 && still.height > 0) {
        // true clears the new image to black, and ConvertStill leaves the pixels it cannot fill at
        // that black.
        image.Create(still.width, still.height, true);
        if (image.IsOk())
            ConvertStill(still, image);
    }
    // The pixel buffer is freed here in every case, even after a failed read or a zero size; got
    // reports only the read itself, so true can come with an unfilled image.
    delete[] still.pixels;
    return got;
}

bool LenscoreDelegate::QueueMoveFilm(int frames)
{
    return m_controller && IsOne(m_controller->QueueMoveFilm(frames));
}

bool LenscoreDelegate::SetEv(int level, int automatic)
{
    return m_controller && IsOne(m_controller->SetEv(level, automatic));
}

bool LenscoreDelegate::SetCmd117(int level, int low)
{
    return m_controller && IsOne(m_controller->SetCmd117(level, low));
}

bool LenscoreDelegate::SetCaptureExposures(int first, int second)
{
    if (!m_controller)
        return false;
    // The lost-still watch restarts before each capture run.
    m_lostWatchReset();
    // Firmware above 8197 also has the value that SignalLostStills sets cleared before the run;
    // the result of that write is not checked.
    if (m_controller->GetFirmwareVersion() > kFirmwareWithLostSignal)
        m_controller->SetPrivate(kCodeLostStills, 0);
    return IsOne(m_controller->SetCaptureStart(first, second));
}

bool LenscoreDelegate::SetCmd1100(int value)
{
    return m_controller && IsOne(m_controller->SetCmd1100(value));
}

bool LenscoreDelegate::SetCmd136(int value)
{
    return m_controller && IsOne(m_controller->SetCmd136(value));
}

bool LenscoreDelegate::SetCmd131(int value)
{
    return m_controller && IsOne(m_controller->SetCmd131(value));
}

bool LenscoreDelegate::SetCmd130(int value)
{
    return m_controller && IsOne(m_controller->SetCmd130(value));
}

bool LenscoreDelegate::SetCmd132(int value)
{
    return m_controller && IsOne(m_controller->SetCmd132(value));
}

bool LenscoreDelegate::ShutdownScanner(int value)
{
    return m_controller && IsOne(m_controller->QueueSetCmd4(value));
}

bool LenscoreDelegate::EnterUpdateMode()
{
    return m_controller && IsOne(m_controller->EnterUpdateMode());
}

bool LenscoreDelegate::ReadValueFE(int& value)
{
    int32_t read = 0;
    if (!m_controller || !IsOne(m_controller->GetCmdFE(&read)))
        return false;
    value = read;
    return true;
}

bool LenscoreDelegate::EnableValue2001()
{
    // Any non-zero result counts as success here, unlike the exact 1 that the other commands
    // require.
    return m_controller && m_controller->SetPrivate(kCodeValue2001, 1) != 0;
}

void LenscoreDelegate::PosFeedback(int value)
{
    if (!m_controller)
        return;
    // The result is ignored, and the value is also written to the debug log.
    m_controller->SetPrivate(kCodePosFeedback, value);
    wxLogDebug("PosFeedback = %d \n", value);
}

void LenscoreDelegate::SetFrameCallback(FrameCallback callback)
{
    // A null hook falls back to the no-op, so the stored hooks can always be called.
    m_frameCallback = callback ? callback : NoFrame;
}

void LenscoreDelegate::SetLostWatchReset(LostWatchReset reset)
{
    m_lostWatchReset = reset ? reset : NoReset;
}

bool LenscoreDelegate::SignalLostStills()
{
    return m_controller && IsOne(m_controller->SetPrivate(kCodeLostStills, 1));
}

void LenscoreDelegate::ShowServiceDialog()
{
    if (m_controller)
        m_controller->ShowPropertyDialog();
}

int LenscoreDelegate::EnumDevices(DeviceList& devices)
{
    // Unlike SearchDevice, this fills the list without choosing a device.
    return m_controller ? m_controller->EnumDevices(&devices) : 0;
}
