// The contract between the Kadrix program and the Lenscore library: the controller
// interface, its event receiver, and the plain records that cross between the two.
// Both sides are built with the same compiler and share one heap, so a buffer
// allocated on one side may be released on the other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#ifndef _WIN32
// Result codes in the COM style: 0 success, negative failure.
typedef int32_t HRESULT;
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
#endif
// The bus cannot give the stream its bandwidth (ERROR_NO_SYSTEM_RESOURCES).
constexpr HRESULT LENSCORE_E_NO_BANDWIDTH = static_cast<HRESULT>(0x800705AAu);
// An open failed because its device is no longer there (ERROR_DEVICE_NOT_CONNECTED).
constexpr HRESULT LENSCORE_E_DEVICE_GONE = static_cast<HRESULT>(0x8007048Fu);

inline bool Succeeded(HRESULT hr) { return hr >= 0; }

// Notification messages posted to the notify target.
enum : uint32_t {
    MSG_DEVICE_LOST = 0x0C01,   // the open device was unplugged (before the teardown)
    MSG_GRAPH_CLOSED = 0x0C02,  // a close finished
    MSG_CAPTURE_STEP = 0x0C03,  // lParam = step 1..6
    MSG_CAPTURE_DONE = 0x0C04,  // wParam = success 0/1, lParam = 1 CaptureStill, 0 RequestStill
};

// Where the library posts its notifications. post() must return at once and must
// never call back into the library; the program queues the message to its GUI thread.
struct LenscoreNotifyTarget {
    void (*post)(void* context, uint32_t message, uintptr_t wParam, intptr_t lParam);
    void* context;
};

struct FrameSize {
    int32_t width;
    int32_t height;
};

// One capture device as enumerated.
struct DeviceRecord {
    static constexpr int kNameUnits = 256;
    static constexpr int kPathUnits = 1024;

    wchar_t friendlyName[kNameUnits];  // zero-terminated, at most 255 characters
    int32_t kind;                      // DeviceKind
    int32_t privateCapable;            // 1 for kinds 2, 3, 4, 6, 7, 8, 9
    std::vector<FrameSize> sizes;      // distinct sizes, ascending width
    wchar_t devicePath[kPathUnits];    // upper case, zero-terminated, at most 1023 characters
};
using DeviceList = std::vector<DeviceRecord>;

// Device kinds, from the USB identifiers in the device path.
enum DeviceKind : int32_t {
    DeviceKindNone = 0,      // before the first open
    DeviceKindGeneric = 1,   // any other camera
    DeviceKindTandem2 = 2,   // 1D6B:0102, 16-bit gray
    DeviceKindTandem3 = 3,   // 1D6B:0103, 16-bit gray
    DeviceKindBrisk = 4,     // 1D6B:0180, UYVY rotated 180 degrees
    DeviceKindRgbCam = 5,    // 05A9:1550
    DeviceKindSuper8 = 6,    // 2861:0001 or 2861:0004, film digitizer (Super 8)
    DeviceKindRegular8 = 7,  // 2861:0003, film digitizer (Regular 8)
    DeviceKindStatus840 = 8, // 2861:0002, 840-byte status block
    DeviceKindRgbCam9 = 9,   // 058F:5608
};

struct PropertyInfo {
    int32_t minimum;
    int32_t maximum;
    int32_t defaultValue;
    int32_t current;
    bool valid;
};

// Filled by the library when a graph is built; owned by the caller.
struct PropertyCache {
    std::map<int32_t, PropertyInfo> standard;   // 0 exposure, 1 zoom, 2 focus, 3 iris, 4 gain
    std::map<int32_t, PropertyInfo> extension;  // keyed by private code
    int32_t version;
};

// A still in memory: rows top-down and packed, RGB order for three channels,
// little-endian 16-bit samples. pixels is allocated with new[] and released with
// delete[] by whoever holds the record last.
struct StillImageRecord {
    int32_t width;
    int32_t height;
    int32_t bitsPerSample;  // 8 or 16
    int32_t channels;       // 1 or 3
    uint8_t* pixels;
    int32_t byteLength;     // channels * width * height * bits / 8
};

// The 40-byte bitmap header that goes with every preview frame.
struct BitmapInfoHeader {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};
static_assert(sizeof(BitmapInfoHeader) == 40);

// Size of the digitizer's status block (37 int32) and of the kind-8 block.
constexpr int kStatusBlockBytes = 148;
constexpr int kStatusBlock840Bytes = 840;

// Called on the streaming thread for every converted frame: a bottom-up 24-bit BGR
// picture, its header and the latest status block. All buffers belong to the library
// and are valid only during the call.
typedef void (*FrameCallback)(const uint8_t* pixels, int32_t length, const BitmapInfoHeader* header,
                              const uint8_t* statusBlock);

// Outcome of a queued command: the value read, 0 for a write, -1 on failure.
typedef void (*CommandDoneCallback)(int32_t result);

// The program's receiver of the library's notifications, called on the GUI thread.
class ILenscoreEvent {
public:
    virtual void OnDeviceLost() = 0;
    virtual void OnGraphClosed() = 0;
    virtual void OnCaptureStep(int32_t step) = 0;
    virtual void OnCaptureDone(bool success, int32_t source) = 0;

protected:
    ~ILenscoreEvent() = default;
};

// The controller. The order of the operations is the order of the virtual table.
// "1 ok" operations return 1 on success and 0 on failure; HRESULT ones 0 or negative.
class ILenscore {
public:
    virtual ~ILenscore() = default;

    virtual int32_t EnumDevices(DeviceList* list) = 0;
    virtual void SetVideoFormat(int32_t format) = 0;
    virtual HRESULT InitStillGraph(const LenscoreNotifyTarget* notify, FrameCallback callback, int32_t deviceIndex,
                                   int32_t sizeIndex, PropertyCache* cache, int32_t attempts) = 0;
    // previewWindow is a wxWindow* that PreviewBufferCallback paints into.
    virtual HRESULT InitPreviewGraph(const LenscoreNotifyTarget* notify, void* previewWindow, int32_t deviceIndex,
                                     int32_t sizeIndex, PropertyCache* cache, int32_t attempts) = 0;
    virtual HRESULT InitStoppedGraph(const LenscoreNotifyTarget* notify, FrameCallback callback, int32_t deviceIndex,
                                     int32_t sizeIndex, PropertyCache* cache, int32_t attempts) = 0;
    virtual int32_t CloseGraph() = 0;
    virtual int32_t PauseGraph() = 0;
    virtual int32_t StopGraph() = 0;
    virtual int32_t RunGraph() = 0;
    virtual void SetFrameSize(int32_t width, int32_t height) = 0;
    virtual int32_t GetGraphState() = 0;
    virtual int32_t GetDeviceKind() = 0;
    virtual double GetFrameRate() = 0;
    virtual double GetFrameInterval() = 0;
    virtual int32_t IsExtensionDevice() = 0;
    virtual void GetCaptureStepRange(int32_t* first, int32_t* last) = 0;
    virtual int32_t GetCaptureStep(int32_t* step) = 0;
    virtual int32_t CaptureStill() = 0;
    virtual int32_t RequestStill() = 0;
    virtual int32_t SaveStill(const wchar_t* path, int32_t fileType, int32_t bitDepth) = 0;
    virtual int32_t GetStillImage(StillImageRecord* image) = 0;
    virtual void ResetStill() = 0;
    virtual int32_t RequestRawDump() = 0;
    virtual void SetLogFile(const wchar_t* path) = 0;
    virtual void GetFrameSize(FrameSize* size, int32_t which) = 0;
    virtual int32_t GetFrameCount() = 0;
    virtual void ShowPropertyDialog() = 0;
    virtual int32_t GetFirmwareVersion() = 0;
    virtual int32_t GetDpi() = 0;
    virtual int32_t SetDpi(int32_t dpi) = 0;
    virtual HRESULT SetExposure(int32_t value) = 0;
    virtual HRESULT GetExposure(int32_t* value) = 0;
    virtual HRESULT SetZoom(int32_t value) = 0;
    virtual HRESULT GetZoom(int32_t* value) = 0;
    virtual HRESULT SetFocus(int32_t value) = 0;
    virtual HRESULT GetFocus(int32_t* value) = 0;
    virtual HRESULT SetIris(int32_t value) = 0;
    virtual HRESULT GetIris(int32_t* value) = 0;
    virtual HRESULT SetGain(int32_t value) = 0;
    virtual HRESULT GetGain(int32_t* value) = 0;
    virtual int32_t SetExtExposure(int32_t value) = 0;
    virtual int32_t GetExtExposure(int32_t* value) = 0;
    virtual int32_t GetExposureStepCount() = 0;
    virtual int32_t ExposureToStep(int32_t value, int32_t* step) = 0;
    virtual int32_t StepToExposure(int32_t step, int32_t* value) = 0;
    virtual HRESULT GetRunState(bool* running) = 0;
    virtual int32_t QueueMoveFilm(int32_t frames) = 0;
    virtual int32_t QueueMoveSteps(int32_t steps) = 0;
    virtual int32_t SetPair1003(uint32_t value) = 0;
    virtual int32_t QueueGetFilmStatus(CommandDoneCallback done) = 0;
    virtual int32_t GetFilmStatus(bool* present, bool* stuck, int32_t* raw) = 0;
    virtual int32_t QueueSetLightSource(int32_t source) = 0;
    virtual int32_t GetLightSource(int32_t* value) = 0;
    virtual int32_t SetEv(int32_t level, int32_t automatic) = 0;
    virtual int32_t SetScanMode(int32_t mode) = 0;
    virtual int32_t SetCmd117(int32_t level, int32_t low) = 0;
    virtual int32_t SetCaptureStart(int32_t a, int32_t b) = 0;
    virtual int32_t SetCmd1100(int32_t value) = 0;
    virtual int32_t SetPair118(int32_t a, int32_t b) = 0;  // 0 ok, 1 failed
    virtual int32_t SetCmd136(int32_t value) = 0;
    virtual int32_t SetCmd131(int32_t value) = 0;
    virtual int32_t SetCmd130(int32_t value) = 0;
    virtual int32_t SetCmd132(int32_t value) = 0;
    virtual int32_t QueueSetCmd4(int32_t value) = 0;
    virtual int32_t EnterUpdateMode() = 0;
    virtual int32_t GetCmdFE(int32_t* value) = 0;
    virtual int32_t GetSerialNumber(char serial[12]) = 0;
    virtual int32_t SetSerialNumber(const char* serial) = 0;
    virtual int32_t GetSearchWidth(int32_t* value) = 0;
    virtual int32_t SetSearchWidth(int32_t value) = 0;
    virtual int32_t SetCmd81(int32_t which, int32_t value) = 0;
    virtual int32_t GetCmd81(int32_t which, int32_t* value) = 0;
    virtual int32_t SetCmd82(int32_t which, int32_t value) = 0;
    virtual int32_t GetCmd82(int32_t which, int32_t* value) = 0;
    virtual int32_t SetPrivate(int32_t code, int32_t value) = 0;
    virtual int32_t GetPrivate(int32_t code, int32_t* value) = 0;
    virtual int32_t SetPrivatePair(int32_t codeHigh, int32_t codeLow, uint32_t value) = 0;
    virtual int32_t GetPrivatePair(int32_t codeHigh, int32_t codeLow, int32_t* value) = 0;

    // Written by the program, never read by the library: the JPEG quality of every
    // file the program writes (-1 = the encoder's default).
    int32_t jpegQuality = -1;
};

// The library's only export.
extern "C" ILenscore* CreateLenscore();
typedef ILenscore* (*CreateLenscoreFn)();
