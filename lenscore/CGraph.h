// The controller: implements every ILenscore operation over one capture device. It
// builds and tears down the capture graph (device, grabber, camera properties), serves
// stills, and forwards the private commands to its property set.
#pragma once

#include "CSampleGrabberCB.h"
#include "CameraDevice.h"
#include "CaptureState.h"
#include "ExtensionCommands.h"
#include "ExtensionProperties.h"
#include "GraphState.h"
#include "ILenscore.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

class CGraph : public ILenscore {
public:
    CGraph();
    ~CGraph() override;
    CGraph(const CGraph&) = delete;
    CGraph& operator=(const CGraph&) = delete;

    int32_t EnumDevices(DeviceList* list) override;
    void SetVideoFormat(int32_t format) override;
    HRESULT InitStillGraph(const LenscoreNotifyTarget* notify, FrameCallback callback, int32_t deviceIndex,
                           int32_t sizeIndex, PropertyCache* cache, int32_t attempts) override;
    HRESULT InitPreviewGraph(const LenscoreNotifyTarget* notify, void* previewWindow, int32_t deviceIndex,
                             int32_t sizeIndex, PropertyCache* cache, int32_t attempts) override;
    HRESULT InitStoppedGraph(const LenscoreNotifyTarget* notify, FrameCallback callback, int32_t deviceIndex,
                             int32_t sizeIndex, PropertyCache* cache, int32_t attempts) override;
    int32_t CloseGraph() override;
    int32_t PauseGraph() override;
    int32_t StopGraph() override;
    int32_t RunGraph() override;
    void SetFrameSize(int32_t width, int32_t height) override;
    int32_t GetGraphState() override;
    int32_t GetDeviceKind() override;
    double GetFrameRate() override;
    double GetFrameInterval() override;
    int32_t IsExtensionDevice() override;
    void GetCaptureStepRange(int32_t* first, int32_t* last) override;
    int32_t GetCaptureStep(int32_t* step) override;
    int32_t CaptureStill() override;
    int32_t RequestStill() override;
    int32_t SaveStill(const wchar_t* path, int32_t fileType, int32_t bitDepth) override;
    int32_t GetStillImage(StillImageRecord* image) override;
    void ResetStill() override;
    int32_t RequestRawDump() override;
    void SetLogFile(const wchar_t* path) override;
    void GetFrameSize(FrameSize* size, int32_t which) override;
    int32_t GetFrameCount() override;
    void ShowPropertyDialog() override;
    int32_t GetFirmwareVersion() override;
    int32_t GetDpi() override;
    int32_t SetDpi(int32_t dpi) override;
    HRESULT SetExposure(int32_t value) override;
    HRESULT GetExposure(int32_t* value) override;
    HRESULT SetZoom(int32_t value) override;
    HRESULT GetZoom(int32_t* value) override;
    HRESULT SetFocus(int32_t value) override;
    HRESULT GetFocus(int32_t* value) override;
    HRESULT SetIris(int32_t value) override;
    HRESULT GetIris(int32_t* value) override;
    HRESULT SetGain(int32_t value) override;
    HRESULT GetGain(int32_t* value) override;
    int32_t SetExtExposure(int32_t value) override;
    int32_t GetExtExposure(int32_t* value) override;
    int32_t GetExposureStepCount() override;
    int32_t ExposureToStep(int32_t value, int32_t* step) override;
    int32_t StepToExposure(int32_t step, int32_t* value) override;
    HRESULT GetRunState(bool* running) override;
    int32_t QueueMoveFilm(int32_t frames) override;
    int32_t QueueMoveSteps(int32_t steps) override;
    int32_t SetPair1003(uint32_t value) override;
    int32_t QueueGetFilmStatus(CommandDoneCallback done) override;
    int32_t GetFilmStatus(bool* present, bool* stuck, int32_t* raw) override;
    int32_t QueueSetLightSource(int32_t source) override;
    int32_t GetLightSource(int32_t* value) override;
    int32_t SetEv(int32_t level, int32_t automatic) override;
    int32_t SetScanMode(int32_t mode) override;
    int32_t SetCmd117(int32_t level, int32_t low) override;
    int32_t SetCaptureStart(int32_t a, int32_t b) override;
    int32_t SetCmd1100(int32_t value) override;
    int32_t SetPair118(int32_t a, int32_t b) override;
    int32_t SetCmd136(int32_t value) override;
    int32_t SetCmd131(int32_t value) override;
    int32_t SetCmd130(int32_t value) override;
    int32_t SetCmd132(int32_t value) override;
    int32_t QueueSetCmd4(int32_t value) override;
    int32_t EnterUpdateMode() override;
    int32_t GetCmdFE(int32_t* value) override;
    int32_t GetSerialNumber(char serial[12]) override;
    int32_t SetSerialNumber(const char* serial) override;
    int32_t GetSearchWidth(int32_t* value) override;
    int32_t SetSearchWidth(int32_t value) override;
    int32_t SetCmd81(int32_t which, int32_t value) override;
    int32_t GetCmd81(int32_t which, int32_t* value) override;
    int32_t SetCmd82(int32_t which, int32_t value) override;
    int32_t GetCmd82(int32_t which, int32_t* value) override;
    int32_t SetPrivate(int32_t code, int32_t value) override;
    int32_t GetPrivate(int32_t code, int32_t* value) override;
    int32_t SetPrivatePair(int32_t codeHigh, int32_t codeLow, uint32_t value) override;
    int32_t GetPrivatePair(int32_t codeHigh, int32_t codeLow, int32_t* value) override;

    // Removal of a USB device whose interface name, cut at its second '#' and upper-cased,
    // is cutName. When it names the open device: MSG_DEVICE_LOST, teardown, MSG_GRAPH_CLOSED.
    // A removal during an open is decided once the open has ended. Returns whether the
    // open device was torn down.
    bool OnDeviceRemoved(const std::wstring& cutName);
    // Whether the open device's path contains cutName (false while closed).
    bool OpenDeviceMatches(const std::wstring& cutName);

private:
    bool RecordRequest(const LenscoreNotifyTarget* notify, FrameCallback callback, int32_t deviceIndex,
                       int32_t sizeIndex, PropertyCache* cache, int32_t attempts);
    HRESULT BuildCaptureGraph(int32_t index, FrameCallback callback, PropertyCache* cache, int32_t width,
                              int32_t height);
    HRESULT ConnectGrabber();
    HRESULT TestCase();
    // Up to attempts builds at size, each followed by a run; gapMs between failed attempts.
    HRESULT BuildAndRun(FrameSize size, int gapMs);
    // The result of a failed open: LENSCORE_E_DEVICE_GONE when its device has left, which
    // is then reported as lost unless that loss was reported already; else hr.
    HRESULT OpenFailed(HRESULT hr);
    bool RequestedDevicePresent();
    // Returns whether a graph existed.
    bool TearDownGraph(bool stopFirst);
    HRESULT StartStreaming();
    void StopStreaming();
    void CloseRoutine(bool slow);
    bool SlowCloseKind() const;
    uint32_t WantedSubtype() const;
    void Post(uint32_t message, uintptr_t wParam, intptr_t lParam);
    bool GraphExists();

    // Still capture (the worker's routines).
    enum class StillOutcome { Kept, Failed, TimedOut };
    void CaptureThreadFunction();
    void CaptureInPlace();
    bool StartCaptureRoutine();
    void ReportStep(int32_t step);
    void FinishCapture(int32_t success);
    void FailCapture(const char* message);
    StillOutcome PollStill(int maxSleeps);
    bool CloseAndWait(const char* timeoutMessage);
    void SwitchSizeInPlace(FrameSize size);

    // Fields in the controller's order. The device stands in for the capture filter and
    // its graph; it exists exactly while a graph is built.
    std::unique_ptr<CameraDevice> captureFilter;  // under graphLock_
    std::unique_ptr<CSampleGrabberCB> grabber;    // replaced under graphLock_ and grabberLock_
    ExtensionProperties properties;
    ExtensionCommands commands{properties};
    std::atomic<int32_t> graphState{GraphClosed};
    std::atomic<bool> gray16{false};
    DeviceList devices;  // under devicesLock_
    LenscoreNotifyTarget notifyWindow{nullptr, nullptr};  // under notifyLock_
    FrameCallback frameCallback = nullptr;  // under graphLock_
    PropertyCache* propertyCache = nullptr;  // under graphLock_
    CaptureState capture;  // captureBusy, stillState, captureStep, previewSize, stillSize
    std::atomic<int32_t> deviceIndex{-1};
    std::atomic<int32_t> attempts{1};
    std::atomic<uint32_t> videoSubtype{kSubtypeYUY2};
    std::atomic<int32_t> postOnClose{0};

    // Serialises build, teardown, run, pause, stop and size changes between the program's
    // threads, the close and still workers and the removal watcher.
    std::recursive_mutex graphLock_;
    std::mutex grabberLock_;   // readers of the grabber's counters against its deletion
    std::mutex devicesLock_;
    std::mutex notifyLock_;
    bool streaming_ = false;   // under graphLock_
    // MSG_DEVICE_LOST went out since the last successful open (under graphLock_).
    bool lossReported_ = false;
};
