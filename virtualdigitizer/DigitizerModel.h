// The virtual film digitizer itself: one device model that the CameraDevice handles
// of the enumerator talk to. It keeps the device's registers and modes, answers the
// private channel exactly as the wire protocol asks, runs the film transport, and
// streams rendered frames with their status block on its own thread.
//
// Time inside the model advances with the frames it sends (100 ms per preview frame,
// 1/6 s per still), so a fast scenario runs the same sequence as a realistic one,
// only without the pauses. While nothing streams, timed work (a move, a cleaning run,
// a calibration step) completes at the next register read.
#pragma once

#include "CameraDevice.h"
#include "FilmGeometry.h"
#include "FilmRenderer.h"
#include "Scenario.h"
#include "StatusTrailer.h"
#include "Transport.h"
#include "VirtualDrive.h"
#include "WireTrace.h"
#include "YuvPlanes.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class DigitizerModel {
public:
    using Sink = CameraDevice::FrameSink;

    // ERROR_DEVICE_NOT_CONNECTED: every call on an unplugged device.
    static constexpr HRESULT kDeviceGone = static_cast<HRESULT>(0x8007048Fu);
    static constexpr int kPreviewWidth = 1088;
    static constexpr int kPreviewHeight = 972;
    static constexpr int kPreviewPeriodMs = 100;
    static constexpr int kStillPeriodMs = 167;     // 2 film frames of 3 exposures a second
    static constexpr int kCalibrationStepMs = 600;
    static constexpr int kCleaningMs = 5000;

    explicit DigitizerModel(const Scenario& scenario);
    ~DigitizerModel();
    DigitizerModel(const DigitizerModel&) = delete;
    DigitizerModel& operator=(const DigitizerModel&) = delete;

    // Identity.
    int Kind() const { return m_scenario.kind; }
    std::wstring DevicePath() const;
    bool Plugged() const;

    // Formats: MJPG then UYVY, each at the preview size and the still size.
    std::vector<CameraFormat> Formats() const;
    HRESULT SelectFormat(const CameraFormat& format);
    CameraFormat CurrentFormat() const;

    // Streaming on the model's thread. Stop returns when the sink will not be called again.
    HRESULT StartStreaming(Sink sink);
    void StopStreaming();
    bool Streaming() const;

    // The camera-terminal controls that carry the private channel.
    HRESULT PutRoll(int32_t value);
    HRESULT PutPanTilt(int32_t pan, int32_t tilt);
    HRESULT GetPanTilt(int32_t* pan, int32_t* tilt);
    static CameraRange TiltRange();

    // Standard properties 0..4.
    HRESULT SetProperty(int index, int32_t value);
    HRESULT GetProperty(int index, int32_t* value);
    HRESULT GetPropertyRange(int index, CameraRange* range);

    // Called with the interface name on unplug (false) and on return (true), on the
    // thread that caused it or on the model's streaming or drive thread; never with a
    // model lock held.
    void SetHotplugListener(HotplugListener listener);

    // Hands-on controls and faults (control window, tests).
    void Unplug();
    void PlugIn();
    void PressPowerButton();
    void SetFilmLoaded(bool loaded);
    void JamNextFrame(int stills);
    void LoseNextExposure(int exposure);
    void PutNextFrameOffPosition();
    void SetRate(Scenario::Rate rate);
    void SetCalibrationResult(int32_t result);  // for every calibration command from now on

    // A register as the device holds it (what a read over the wire would answer).
    int32_t Register(int32_t code);
    bool PrivateMode() const;
    const VirtualDrive& Drive() const { return m_drive; }

    struct Status {
        bool plugged, streaming, capturing, filmInGate, jammed, moving, cleaning, powerPressed, updating;
        int frame;
        int64_t drift;
        int32_t firmware;
        Scenario::Rate rate;
    };
    Status CurrentStatus() const;

private:
    // One frame to send, planned under the lock and rendered outside it.
    struct FramePlan {
        bool send = false;
        FilmRenderer::Job job;
        StatusTrailer status;
        uint32_t subtype = kSubtypeMJPG;
        int periodMs = kPreviewPeriodMs;
        bool realistic = true;
        bool still = false;
    };
    // Holds the model lock for one call; hotplug events raised meanwhile fire after
    // the lock is released.
    class Session {
    public:
        explicit Session(DigitizerModel& model) : m_model(model), m_lock(model.m_mutex) {}
        ~Session();
        Session(const Session&) = delete;
        Session& operator=(const Session&) = delete;

    private:
        DigitizerModel& m_model;
        std::unique_lock<std::mutex> m_lock;
    };

    // Register access with m_mutex held.
    int32_t ReadLocked(int32_t code);
    void WriteLocked(int32_t code, int32_t value);
    void WriteSerial(int32_t code, int32_t value);
    void WriteCalibration(int32_t code, int32_t value);
    void WriteScanMode(int32_t value);
    void WriteShutdownAnswer(int32_t value);
    void EnterUpdateModeLocked();
    void Tick(int elapsedMs);
    void Settle();
    uint8_t TransportBits() const;

    void UnplugLocked();
    void PlugInLocked();
    void Notify(bool arrived);
    void StreamLoop();
    FramePlan PlanFrame();
    void RenderFrame(const FramePlan& plan, std::vector<uint8_t>* frame);
    void CheckTriggers(const Transport::Shot& shot);
    void StopStreamLocked();

    Scenario m_scenario;
    mutable std::mutex m_mutex;  // guards everything below except where noted
    WireTrace m_trace;
    FilmGeometry m_geometry;
    Transport m_transport;
    bool m_plugged = true;
    bool m_privateMode = false;
    int32_t m_rollValue = 0;
    int32_t m_lastPan = 0, m_lastTilt = 0;        // plain pan/tilt before private mode
    int32_t m_answerCode = 0, m_answerValue = 0;  // the answer to the last read request
    std::map<int32_t, int32_t> m_registers;       // plain stored values
    std::string m_serial;
    int32_t m_firmware, m_dpi, m_searchWidth;
    int32_t m_scanMode = 1;
    int32_t m_calibrationResult = 0;              // register 0x00FE
    int32_t m_calibrationOverride = -1;           // from the control window
    uint8_t m_calibrationBits = 0;                // status byte 147
    std::map<uint8_t, int> m_calibrationPending;  // bit -> ms left
    int m_cleaningMs = 0;
    bool m_powerPressed = false;
    bool m_updating = false;
    int m_updateRefusals = 0;  // scenario refusals of update mode used
    bool m_unplugFired = false, m_powerFired = false;  // scenario triggers used
    bool m_calibrationUnplugFired = false;
    bool m_fireRemoval = false, m_fireArrival = false;  // raised, to fire after the lock
    int64_t m_captureMs = 0;
    uint32_t m_shots = 0;
    std::array<int32_t, 5> m_properties{};
    CameraFormat m_format;

    // Streaming. m_streamControl serialises start and stop; the loop runs on m_thread.
    std::mutex m_streamControl;
    std::thread m_thread;
    std::atomic<std::thread::id> m_streamThread{};
    std::condition_variable m_wake;
    bool m_streaming = false;       // the loop runs (under m_mutex)
    bool m_stopRequested = false;   // under m_mutex
    bool m_removalPending = false;  // the loop fires the removal when it ends (under m_mutex)
    Sink m_sink;                    // used by the loop only while it runs
    FilmRenderer m_renderer;        // streaming thread only
    YuvPlanes m_planes;             // streaming thread only

    std::mutex m_listenerMutex;
    HotplugListener m_listener;
    VirtualDrive m_drive;
};
