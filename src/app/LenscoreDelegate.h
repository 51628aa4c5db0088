// The program's single door to the digitizer: loads libLenscore.so from the program's
// folder, owns the controller it makes, finds the film digitizer among the capture devices
// and offers small operations that forward to the controller and turn its results into
// booleans and integers. One process-wide instance, Global::g_camera, which outlives every
// window and thread of the program. No lock: the callers keep GUI thread and capture
// worker apart (the worker runs only while the graph is in capture mode).
#pragma once

#include "ILenscore.h"

#include <atomic>

#include <wx/dynlib.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

class LenscoreEventSink;
class wxImage;
class wxWindow;

class LenscoreDelegate {
public:
    static constexpr const char* kLibraryName = "libLenscore.so";
    using LostWatchReset = void (*)();

    LenscoreDelegate();
    ~LenscoreDelegate();
    LenscoreDelegate(const LenscoreDelegate&) = delete;
    LenscoreDelegate& operator=(const LenscoreDelegate&) = delete;

    // Binding and life cycle.
    bool GetLenscore();  // from the program's own folder
    // From the given folder (tests); never through the system's library search path.
    bool GetLenscore(const wxString& libraryFolder);
    // An empty folder means the program's own folder.
    bool LoadDevice(const wxString& logPath, const wxString& libraryFolder = wxString());
    bool ConnectDevice();
    bool RedetectDevice();
    // Takes over a controller made elsewhere (tests, command line); replaces any other.
    void Adopt(ILenscore* controller);
    // Destroys the controller, then unloads the library; the program calls it once the
    // toolkit has shut down, the destructor as a last resort.
    void Release();
    bool IsBound() const { return m_controller != nullptr; }

    bool InitGraph(LenscoreEventSink* sink, wxWindow* previewControl, int mode);
    bool StartPreview(LenscoreEventSink* sink, wxWindow* previewControl);
    bool SwitchToCapture();
    bool SwitchToPreview();
    // Whether the last graph build or mode switch failed because the digitizer has left.
    bool DeviceGone() const { return m_deviceGone; }
    // Waits for the graph to close, at most CloseWaitLimitMs; a graph that never closes
    // is logged and left, so no window can freeze on it.
    void CloseGraphAndWait();
    void SetCloseWaitLimitMs(int ms) { m_closeWaitLimitMs = ms; }
    bool IsGraphClosed();
    void ClearPreviewControl();

    // Values.
    int GetFirmwareVersion();
    int IsPlusModel() const { return m_plusModel; }
    void DetectPlusModel();
    int GetStoredDpi();
    bool SetStoredDpi(int dpi);
    int GetStoredSearchWidth();
    bool SetStoredSearchWidth(int width);
    wxSize GetCurrentFrameSize() const { return wxSize(m_frameWidth, m_frameHeight); }
    wxString ReadSerialNumber(bool& ok);
    int ReadControlBit0();
    int ReadControlBit15();

    // Commands.
    bool RequestStill();
    void ResetStill();
    bool GrabStillImage(wxImage& image);
    bool QueueMoveFilm(int frames);
    bool SetEv(int level, int automatic);
    bool SetCmd117(int level, int low);
    bool SetCaptureExposures(int first, int second);
    bool SetCmd1100(int value);
    bool SetCmd136(int value);
    bool SetCmd131(int value);
    bool SetCmd130(int value);
    bool SetCmd132(int value);
    bool ShutdownScanner(int value);
    bool EnterUpdateMode();
    bool ReadValueFE(int& value);
    bool EnableValue2001();
    void PosFeedback(int value);
    // Tells the scanner that a capture run lost too many stills (private value 14 := 1).
    bool SignalLostStills();
    // The library's modal service dialog over the open device; nothing without one.
    void ShowServiceDialog();
    // The capture devices as the library lists them; the count, 0 without a controller.
    int EnumDevices(DeviceList& devices);

    // The process-wide context of the bound digitizer.
    int DeviceKind() const { return m_deviceKind; }
    int ScanMode() const { return m_scanMode; }
    int DeviceIndex() const { return m_deviceIndex; }
    LenscoreEventSink* Sink() const { return m_sink; }
    wxWindow* PreviewControl() const { return m_previewControl; }
    // Quality of every JPEG file the program writes; -1 = the encoder's default.
    int JpegQuality() const { return m_controller ? m_controller->jpegQuality : -1; }

    // Hooks of the frame intake: the callback handed to the library for every frame and
    // the reset of its lost-still watch before a capture run. Both default to doing nothing.
    void SetFrameCallback(FrameCallback callback);
    void SetLostWatchReset(LostWatchReset reset);

private:
    bool SearchDevice();
    bool SwitchMode(int scanMode, int sizeIndex);
    void SendScanModeStopped(int scanMode);
    static bool IsOne(int32_t result) { return result == 1; }

    wxDynamicLibrary m_library;
    ILenscore* m_controller = nullptr;  // owned
    int m_deviceIndex = -1;
    int m_frameWidth = 0;
    int m_frameHeight = 0;
    int m_storedDpi = -1;
    int m_storedSearchWidth = -1;
    int m_plusModel = 1;  // until DetectPlusModel has run
    std::atomic<int> m_scanMode{1};  // written by the GUI thread's mode switch, read on the streaming thread
    int m_deviceKind = DeviceKindNone;
    bool m_deviceGone = false;
    int m_closeWaitLimitMs = 15000;

    LenscoreEventSink* m_sink = nullptr;
    wxWindow* m_previewControl = nullptr;
    // Kept by the library while the graph is open, so it lives as long as the delegate.
    PropertyCache m_propertyCache{};
    char m_serial[12] = {};
    bool m_serialRead = false;

    FrameCallback m_frameCallback;
    LostWatchReset m_lostWatchReset;
};

namespace Global {
extern LenscoreDelegate g_camera;
}
