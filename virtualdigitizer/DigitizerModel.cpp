/*
 * Simulates a film digitizer camera: offered formats, a streaming thread that renders and delivers
 * frames, a private register channel carried over the Roll and Pan/Tilt camera properties, five
 * standard properties, and hotplug with scripted and manual faults. Public calls take the model's
 * lock through a lock_guard or a Session, and the helpers named Locked expect it already held. A
 * Session's destructor drops the lock before firing arrival or removal, so listeners run unlocked.
 * StreamLoop plans each frame under m_mutex, which advances timers and the transport, renders and
 * delivers it outside the lock, then waits for the next due time unless the pace is fast; an
 * unplug during streaming defers its removal notice until the loop ends.
 */
#include "DigitizerModel.h"

#include "FrameEncoder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>

namespace {

// Register numbers of the private channel, read through ReadLocked and written through
// WriteLocked.
constexpr int32_t kCodeFirmware = 0x0001;
constexpr int32_t kCodeScanMode = 0x0002;
constexpr int32_t kCodeShutdownAnswer = 0x0004;
constexpr int32_t kCodeSerialFirst = 0x0005;
constexpr int32_t kCodeSerialLast = 0x000A;
constexpr int32_t kCodePrivateMode = 0x000B;
constexpr int32_t kCodeUpdateMode = 0x0070;
constexpr int32_t kCodeSearchWidth = 0x0080;
constexpr int32_t kCodeFeedback = 0x0085;
constexpr int32_t kCodeCalibrationResult = 0x00FE;
constexpr int32_t kCodeModelVariant = 0x0100;
constexpr int32_t kCodeDpi = 0x0101;
constexpr int32_t kCodeFilmStatus = 0x0280;
constexpr int32_t kCodeMotor = 0x1000;
constexpr int32_t kCodeStepsHigh = 0x1020;
constexpr int32_t kCodeStepsLow = 0x1021;
constexpr int32_t kCodeFramesHigh = 0x1022;
constexpr int32_t kCodeFramesLow = 0x1023;
constexpr int32_t kCodeControl = 0x1100;
// Highest firmware whose status bits keep the stopped-transport meaning handled in PlanFrame.
constexpr int32_t kLastStatusBitFirmware = 0x100B;
// Value that unlocks private mode, either as a Roll value or as register 11 written through
// pan/tilt.
constexpr int32_t kPrivateModeKey = 23;

// Calibration commands and their bit in status byte 147.
uint8_t CalibrationBit(int32_t code)
{
    // Returns 0 for any other code, which WriteLocked uses to tell calibration commands from the
    // rest.
    switch (code) {
    case 0x0130: return 0x01;
    case 0x0131: return 0x02;
    case 0x0132: return 0x04;
    case 0x0136: return 0x08;
    default: return 0;
    }
}

int32_t CalibrationCode(uint8_t bit)
{
    // Only called with bits that CalibrationBit produced, so the default case stands for 0x08.
    switch (bit) {
    case 0x01: return 0x0130;
    case 0x02: return 0x0131;
    case 0x04: return 0x0132;
    default: return 0x0136;
    }
}

struct PropertyLimits {
    int32_t minimum, maximum, defaultValue;
};
// Indexed by property index 0 to 4; SetProperty clamps to these limits and GetPropertyRange
// reports them.
constexpr PropertyLimits kProperties[5] = {
    {-13, 0, -6},   // exposure
    {0, 10, 0},     // zoom
    {0, 255, 0},    // focus
    {0, 10, 0},     // iris
    {0, 255, 64},   // gain
};

int32_t JoinHalves(int32_t high, int32_t low)
{
    // Each argument keeps only its low 16 bits: high 0x0001 and low 0x0002 give 0x00010002.
    return int32_t(uint32_t(high & 0xFFFF) << 16 | uint32_t(low & 0xFFFF));
}

// Integer hash of the shot counter, so the jitter is scattered but repeats exactly for the same
// sequence of shots.
uint32_t Mix(uint32_t value)
{
    value ^= value >> 16;
    value *= 0x7FEB352Du;
    value ^= value >> 15;
    value *= 0x846CA68Bu;
    return value ^ (value >> 16);
}

}  // namespace

DigitizerModel::Session::~Session()
{
    // The pending flags are taken and cleared while still locked, then the lock is dropped;
    // removal is notified before arrival, so an unplug and plug-in within one session are reported
    // in that order.
    bool removal = std::exchange(m_model.m_fireRemoval, false);
    bool arrival = std::exchange(m_model.m_fireArrival, false);
    m_lock.unlock();
    if (removal)
        m_model.Notify(false);
    if (arrival)
        m_model.Notify(true);
}

DigitizerModel::DigitizerModel(const Scenario& scenario)
    : m_scenario(scenario),
      m_trace(scenario.traceFile),
      m_geometry(FilmGeometry::For(scenario.kind, scenario.dpi)),
      m_transport(scenario, m_geometry),
      m_serial(scenario.serial),
      m_firmware(scenario.firmware),
      m_dpi(scenario.dpi),
      m_searchWidth(scenario.hole),
      m_format{kPreviewWidth, kPreviewHeight, kSubtypeMJPG},
      m_drive(scenario.driveFolder.empty() ? VirtualDrive::DefaultBaseFolder() : scenario.driveFolder)
{
    // Padded or cut to 12 characters so registers 5 to 10 each map two bytes: code 10 reads
    // characters 10 and 11.
    m_serial.resize(12, '0');
    for (int i = 0; i < 5; ++i)
        m_properties[size_t(i)] = kProperties[i].defaultValue;
    m_registers[0x0200] = 2;  // white light table
    m_renderer.UseReel(scenario.reel);
    std::string problem;
    // Truth is written only for a non-stripe reel with a truth path; a failure is logged and
    // construction goes on.
    if (!scenario.reel.Stripes() && !scenario.reel.truthFile.empty() &&
        !ReelPictures::WriteTruth(scenario.reel, m_geometry.pictureWidth, m_geometry.pictureLength, scenario.frames,
                                  &problem))
        std::fprintf(stderr, "virtual digitizer: no reel truth: %s\n", problem.c_str());
}

DigitizerModel::~DigitizerModel()
{
    // Joins the stream thread so it never runs on a destroyed model.
    StopStreaming();
}

std::wstring DigitizerModel::DevicePath() const
{
    return m_scenario.kind == 7 ? L"SIM:USB#VID_2861&PID_0003#VIRTUAL0" : L"SIM:USB#VID_2861&PID_0001#VIRTUAL0";
}

bool DigitizerModel::Plugged() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_plugged;
}

std::vector<CameraFormat> DigitizerModel::Formats() const
{
    // The order is not used for lookup; SelectFormat accepts only an exact width, height and
    // subtype match.
    return {
        {kPreviewWidth, kPreviewHeight, kSubtypeMJPG},
        {FilmGeometry::kFullWidth, FilmGeometry::kFullHeight, kSubtypeMJPG},
        {kPreviewWidth, kPreviewHeight, kSubtypeUYVY},
        {FilmGeometry::kFullWidth, FilmGeometry::kFullHeight, kSubtypeUYVY},
    };
}

HRESULT DigitizerModel::SelectFormat(const CameraFormat& format)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Formats takes no lock, so calling it here under m_mutex is fine.
    if (!m_plugged)
        return kDeviceGone;
    for (const CameraFormat& offered : Formats()) {
        if (offered.width == format.width && offered.height == format.height && offered.subtype == format.subtype) {
            m_format = offered;
            return S_OK;
        }
    }
    return E_FAIL;
}

CameraFormat DigitizerModel::CurrentFormat() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_format;
}

// ---- Streaming ---------------------------------------------------------------

HRESULT DigitizerModel::StartStreaming(Sink sink)
{
    // From the sink's own thread, StopStreamLocked would join the thread it runs on, so the call
    // is refused.
    if (!sink || m_streamThread.load() == std::this_thread::get_id())
        return E_FAIL;
    std::lock_guard<std::mutex> control(m_streamControl);
    // m_streamControl serialises starts and stops; any earlier stream is joined before m_mutex is
    // taken, since the old loop needs m_mutex to finish.
    StopStreamLocked();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_plugged)
        return kDeviceGone;
    m_sink = std::move(sink);
    m_stopRequested = false;
    m_streaming = true;
    m_thread = std::thread(&DigitizerModel::StreamLoop, this);
    // Recorded so StopStreaming and StartStreaming can recognise a call made from inside the sink.
    m_streamThread = m_thread.get_id();
    return S_OK;
}

void DigitizerModel::StopStreaming()
{
    // Joining from the sink would join the current thread, so only the flag is set.
    if (m_streamThread.load() == std::this_thread::get_id()) {
        // Called from the sink: the loop ends when the sink returns.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopRequested = true;
        return;
    }
    std::lock_guard<std::mutex> control(m_streamControl);
    StopStreamLocked();
}

void DigitizerModel::StopStreamLocked()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopRequested = true;
    }
    // Wakes a loop waiting in wait_until so the join does not wait out a frame period.
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    // Cleared so a later thread that reuses the id is not mistaken for the stream thread.
    m_streamThread = std::thread::id();
    m_sink = nullptr;
}

bool DigitizerModel::Streaming() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_streaming;
}

void DigitizerModel::StreamLoop()
{
    using Clock = std::chrono::steady_clock;
    std::vector<uint8_t> frame;
    Clock::time_point due = Clock::now();
    for (;;) {
        FramePlan plan;
        {
            // Stop and unplug are checked under the lock before each frame; PlanFrame also
            // advances calibration, cleaning and the transport.
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stopRequested || !m_plugged)
                break;
            plan = PlanFrame();
        }
        // Rendering runs outside m_mutex so control calls are not held up by encoding.
        if (plan.send)
            RenderFrame(plan, &frame);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // A stop or unplug that arrived during rendering drops the frame; a still already
            // taken is handed back through TakeBackStill instead of being delivered.
            if (m_stopRequested || !m_plugged) {
                if (plan.still && plan.send)
                    m_transport.TakeBackStill();
                break;
            }
        }
        // The sink is called with no lock held; an empty frame from a failed MJPG encode is
        // skipped.
        if (plan.send && !frame.empty())
            m_sink(frame.data(), frame.size());
        if (!plan.realistic)
            continue;
        // Due times advance from the previous due time so render time does not add up; when
        // behind, due resets to now instead of sending frames back to back.
        due += std::chrono::milliseconds(plan.periodMs);
        if (due < Clock::now())
            due = Clock::now();
        std::unique_lock<std::mutex> lock(m_mutex);
        // Wakes early on stop or unplug, both of which notify m_wake.
        m_wake.wait_until(lock, due, [this] { return m_stopRequested || !m_plugged; });
    }
    bool removal;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_streaming = false;
        // A removal deferred by UnplugLocked is fired here once m_streaming is false, outside the
        // lock.
        removal = std::exchange(m_removalPending, false);
    }
    if (removal)
        Notify(false);
}

DigitizerModel::FramePlan DigitizerModel::PlanFrame()
{
    FramePlan plan;
    // Scan mode 2 is capture, as set through WriteScanMode.
    const bool capture = m_scanMode == 2;
    plan.periodMs = capture ? kStillPeriodMs : kPreviewPeriodMs;
    plan.realistic = m_scenario.rate == Scenario::Rate::Realistic;
    plan.still = capture;
    // Timers run on frame time, so under the fast pace calibration and cleaning finish sooner in
    // wall time.
    Tick(plan.periodMs);
    Transport::Shot shot = capture ? m_transport.NextStill() : m_transport.Preview(plan.periodMs);
    if (capture)
        m_captureMs += plan.periodMs;
    CheckTriggers(shot);
    // CheckTriggers may have unplugged the device on this very shot, and then nothing is sent.
    plan.send = shot.send && m_plugged;

    uint32_t noise = Mix(++m_shots);
    int alongSpread = capture ? 5 : 1;
    plan.job.width = m_format.width;
    plan.job.height = m_format.height;
    plan.job.kind = m_scenario.kind;
    plan.job.dpi = m_dpi;
    plan.job.filmInGate = shot.filmInGate;
    // Capture spreads the position by up to 5 either way (noise % 11 - 5), preview by up to 1.
    plan.job.position = shot.position + int(noise % uint32_t(2 * alongSpread + 1)) - alongSpread;
    // Bits 8 and 9 of the noise give 0 to 3, so the across jitter is -1 to 2 during capture and 0
    // otherwise.
    plan.job.acrossJitter = capture ? int(noise >> 8 & 3) - 1 : 0;
    plan.job.reelFrames = m_scenario.frames;
    plan.subtype = m_format.subtype;

    plan.status.frameNumber = shot.frameNumber;
    plan.status.captureSeconds = int32_t(m_captureMs / 1000);
    plan.status.sensor = shot.sensor;
    plan.status.exposureType = capture ? shot.exposureType : StatusTrailer::kNoExposureType;
    plan.status.transport = uint8_t(TransportBits() | (shot.moving ? 0x01 : 0));
    // The calibration bits come from steps already completed by Tick.
    plan.status.calibration = m_calibrationBits;
    // Up to firmware 0x100B the sensor and moved bits tell a stopped transport, so while
    // a cleaning run goes on they read as running; at its end the empty gate reads as idle.
    if (m_firmware <= kLastStatusBitFirmware && m_cleaningMs > 0) {
        plan.status.sensor = StatusTrailer::FilmPresent;
        plan.status.transport &= uint8_t(~StatusTrailer::kMovedBits);
    }
    return plan;
}

void DigitizerModel::RenderFrame(const FramePlan& plan, std::vector<uint8_t>* frame)
{
    m_renderer.Render(plan.job, &m_planes);
    if (plan.subtype == kSubtypeUYVY)
        FrameEncoder::PackUyvy(m_planes, plan.status, frame);
    else if (!FrameEncoder::EncodeMjpg(m_planes, plan.status, frame))
        frame->clear();
}

void DigitizerModel::CheckTriggers(const Transport::Shot& shot)
{
    // Scripted triggers count only while film is in the gate; a negative frame number disables
    // one, and each fires once.
    if (!shot.filmInGate)
        return;
    if (m_scenario.powerAt >= 0 && !m_powerFired && shot.frameNumber >= m_scenario.powerAt) {
        m_powerFired = true;
        m_powerPressed = true;
    }
    if (m_scenario.unplugAt >= 0 && !m_unplugFired && shot.frameNumber >= m_scenario.unplugAt) {
        m_unplugFired = true;
        UnplugLocked();
    }
}

// ---- Private channel ---------------------------------------------------------

HRESULT DigitizerModel::PutRoll(int32_t value)
{
    Session session(*this);
    if (!m_plugged)
        return kDeviceGone;
    // A real device under uvcvideo has no Roll mapping: the call never reaches it.
    if (!m_scenario.roll)
        return E_FAIL;
    m_trace.PutRoll(value);
    m_rollValue = value;
    // Any other Roll value is only stored; the key unlocks private mode here as well as through
    // pan/tilt.
    if (value == kPrivateModeKey)
        m_privateMode = true;
    return S_OK;
}

HRESULT DigitizerModel::PutPanTilt(int32_t pan, int32_t tilt)
{
    Session session(*this);
    if (!m_plugged)
        return kDeviceGone;
    m_trace.PutPanTilt(pan, tilt);
    m_lastPan = pan;
    m_lastTilt = tilt;
    if (!m_privateMode) {
        // Plain pan/tilt until the key arrives; only code 11 := 23 switches.
        if (pan == kCodePrivateMode && tilt == kPrivateModeKey)
            m_privateMode = true;
        return S_OK;
    }
    // In private mode a read takes two calls: PutPanTilt(0, code) stores the answer, and
    // GetPanTilt then returns pan = code and tilt = value. Any other pan writes tilt to register
    // pan.
    if (pan == 0) {
        m_answerCode = tilt;
        m_answerValue = ReadLocked(tilt);
    } else {
        WriteLocked(pan, tilt);
    }
    return S_OK;
}

HRESULT DigitizerModel::GetPanTilt(int32_t* pan, int32_t* tilt)
{
    if (!pan || !tilt)
        return E_POINTER;
    Session session(*this);
    if (!m_plugged)
        return kDeviceGone;
    *pan = m_privateMode ? m_answerCode : m_lastPan;
    *tilt = m_privateMode ? m_answerValue : m_lastTilt;
    m_trace.GetPanTilt(*pan, *tilt);
    return S_OK;
}

CameraRange DigitizerModel::TiltRange()
{
    CameraRange range;
    // The full int32 range, so any register value can pass as a tilt.
    range.minimum = INT32_MIN;
    range.maximum = INT32_MAX;
    range.step = 1;
    range.defaultValue = 0;
    range.caps = 2;
    return range;
}

int32_t DigitizerModel::Register(int32_t code)
{
    Session session(*this);
    return ReadLocked(code);
}

bool DigitizerModel::PrivateMode() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_privateMode;
}

int32_t DigitizerModel::ReadLocked(int32_t code)
{
    // When not streaming no frame advances the timers, so a read first jumps them 16777216 ms
    // ahead, completing pending calibration, cleaning and transport moves.
    if (!m_streaming)
        Settle();
    switch (code) {
    case kCodeFirmware: return m_firmware;
    case kCodeScanMode: return m_scanMode;
    case kCodeUpdateMode: return m_updating ? 1 : 0;
    case kCodeSearchWidth: return m_searchWidth;
    case kCodeCalibrationResult: return m_calibrationResult;
    case kCodeModelVariant: return m_scenario.plus ? 4 : 0;
    case kCodeDpi: return m_dpi;
    // Bit 0x02 means film in the gate and 0x04 a jam.
    case kCodeFilmStatus: return (m_transport.FilmInGate() ? 0x02 : 0) | (m_transport.Jammed() ? 0x04 : 0);
    case kCodeMotor: return m_cleaningMs > 0 || m_transport.Moving() || m_transport.Capturing() ? 1 : 0;
    case kCodeControl: return (m_cleaningMs > 0 ? 0x0001 : 0) | (m_transport.FilmInGate() ? 0x8000 : 0);
    default: break;
    }
    if (code >= kCodeSerialFirst && code <= kCodeSerialLast) {
        // Two serial characters per register: code 7 gives i = 4 and returns character 4 as the
        // high byte, character 5 as the low.
        size_t i = size_t(code - kCodeSerialFirst) * 2;
        return int32_t(uint8_t(m_serial[i])) << 8 | uint8_t(m_serial[i + 1]);
    }
    // Anything else answers what was last written to it, or 0.
    auto stored = m_registers.find(code);
    return stored == m_registers.end() ? 0 : stored->second;
}

void DigitizerModel::WriteLocked(int32_t code, int32_t value)
{
    // Stored before any handling, so unknown codes read back and the high halves of steps and
    // frames are kept; codes handled in ReadLocked's switch still answer from their own fields.
    m_registers[code] = value;
    if (code >= kCodeSerialFirst && code <= kCodeSerialLast)
        return WriteSerial(code, value);
    if (CalibrationBit(code))
        return WriteCalibration(code, value);
    switch (code) {
    case kCodeScanMode: return WriteScanMode(value);
    case kCodeShutdownAnswer: return WriteShutdownAnswer(value);
    case kCodeUpdateMode:
        if (value == 1)
            EnterUpdateModeLocked();
        return;
    case kCodeSearchWidth:
        // Out-of-range widths are ignored, although the raw value still sits in m_registers.
        if (value >= 0 && value <= 0xFFFF)
            m_searchWidth = value;
        return;
    case kCodeFeedback: return m_transport.Feedback(value);
    case kCodeDpi:
        // Out-of-range values are refused silently; the stored resolution stays.
        if (value >= 2000 && value <= 8000) {
            m_dpi = value;
            m_geometry = FilmGeometry::For(m_scenario.kind, value);
            m_transport.SetGeometry(m_geometry);
        }
        return;
    case kCodeStepsLow:
        // Writing the low half starts the move, so the high half must be written first; the signed
        // 16-bit cast makes low 0xFFFF a move of -1. Ignored during capture.
        if (!m_transport.Capturing())
            m_transport.MoveSteps(int16_t(JoinHalves(m_registers[kCodeStepsHigh], value)));
        return;
    case kCodeFramesLow:
        if (!m_transport.Capturing())
            m_transport.MoveFrames(int16_t(JoinHalves(m_registers[kCodeFramesHigh], value)));
        return;
    case kCodeControl:
        // Bit 0 starts a cleaning run of kCleaningMs; a write without it ends any run at once.
        m_cleaningMs = value & 1 ? kCleaningMs : 0;
        return;
    default: return;
    }
}

void DigitizerModel::WriteSerial(int32_t code, int32_t value)
{
    size_t i = size_t(code - kCodeSerialFirst) * 2;
    m_serial[i] = char(value >> 8 & 0xFF);
    m_serial[i + 1] = char(value & 0xFF);
}

void DigitizerModel::WriteCalibration(int32_t code, int32_t value)
{
    // Every command starts the step anew: a re-send after a failed result clears the
    // bit until the new result is there.
    uint8_t bit = CalibrationBit(code);
    m_calibrationPending.erase(bit);
    m_calibrationBits &= uint8_t(~bit);
    // Only value 1 starts the step; any other value just clears it.
    if (value != 1)
        return;
    // The scripted unplug fires on the first matching start only, and that step is not queued.
    if (code == m_scenario.calibrationUnplug && !std::exchange(m_calibrationUnplugFired, true))
        return UnplugLocked();
    m_calibrationPending[bit] = kCalibrationStepMs;
}

void DigitizerModel::WriteScanMode(int32_t value)
{
    // Writing 2 again during capture keeps it running and leaves the capture clock alone; any
    // other mode stops capture.
    if (value == 2 && m_scanMode != 2) {
        m_transport.StartCapture();
        m_captureMs = 0;
    } else if (value != 2) {
        m_transport.StopCapture();
    }
    m_scanMode = value;
}

// The answer to "Shutdown?": 1 powers the device off, 0 lets the button go.
void DigitizerModel::WriteShutdownAnswer(int32_t value)
{
    // An answer without a pending button press is ignored; 0 just releases the button.
    if (!m_powerPressed)
        return;
    m_powerPressed = false;
    if (value == 1)
        UnplugLocked();
}

void DigitizerModel::EnterUpdateModeLocked()
{
    // Unplugs, then offers the update drive; PlugInLocked refuses while the drive is mounted, and
    // the mount callback applies a positive version, leaves update mode and plugs back in.
    if (m_updating)
        return;
    m_updating = true;
    UnplugLocked();
    bool mounted = m_drive.Mount([this](int32_t version) {
        Session session(*this);
        if (version > 0)
            m_firmware = version;
        m_updating = false;
        PlugInLocked();
    });
    if (!mounted) {
        // No drive to offer: the loader gives up and the device comes straight back.
        m_updating = false;
        PlugInLocked();
    }
}

void DigitizerModel::Tick(int elapsedMs)
{
    for (auto it = m_calibrationPending.begin(); it != m_calibrationPending.end();) {
        it->second -= elapsedMs;
        if (it->second > 0) {
            ++it;
            continue;
        }
        int32_t code = CalibrationCode(it->first);
        auto scripted = m_scenario.calibration.find(code);
        // The hand-set result wins when not negative, then the scenario's result for that code,
        // else 0: with no override and 513 scripted for 0x0131, the result is 513 and bit 0x02 is
        // set.
        m_calibrationResult = m_calibrationOverride >= 0 ? m_calibrationOverride
                              : scripted != m_scenario.calibration.end() ? scripted->second
                                                                         : 0;
        m_calibrationBits |= it->first;
        it = m_calibrationPending.erase(it);
    }
    // Never drops below 0, so m_cleaningMs > 0 means a run is in progress.
    m_cleaningMs = std::max(0, m_cleaningMs - elapsedMs);
}

void DigitizerModel::Settle()
{
    Tick(1 << 24);
    m_transport.Preview(1 << 24);
}

uint8_t DigitizerModel::TransportBits() const
{
    uint8_t bits = 0;
    if (m_transport.Moving() || m_cleaningMs > 0)
        bits |= 0x01;
    // Busy while cleaning or while any calibration step is pending.
    if (m_cleaningMs > 0 || !m_calibrationPending.empty())
        bits |= StatusTrailer::kBusyBit;
    if (m_powerPressed)
        bits |= StatusTrailer::kPowerButtonBit;
    return bits;
}

// ---- Standard properties -----------------------------------------------------

HRESULT DigitizerModel::SetProperty(int index, int32_t value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_plugged)
        return kDeviceGone;
    if (index < 0 || index > 4)
        return E_FAIL;
    m_trace.PutProperty(index, value);
    // Values are clamped, not refused: gain 300 is stored as 255, exposure 5 as 0.
    m_properties[size_t(index)] = std::clamp(value, kProperties[index].minimum, kProperties[index].maximum);
    return S_OK;
}

HRESULT DigitizerModel::GetProperty(int index, int32_t* value)
{
    if (!value)
        return E_POINTER;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_plugged)
        return kDeviceGone;
    if (index < 0 || index > 4)
        return E_FAIL;
    *value = m_properties[size_t(index)];
    return S_OK;
}

HRESULT DigitizerModel::GetPropertyRange(int index, CameraRange* range)
{
    if (!range)
        return E_POINTER;
    // Ranges are fixed, so they are answered even while unplugged.
    if (index < 0 || index > 4)
        return E_FAIL;
    range->minimum = kProperties[index].minimum;
    range->maximum = kProperties[index].maximum;
    range->step = 1;
    range->defaultValue = kProperties[index].defaultValue;
    range->caps = 2;
    return S_OK;
}

// ---- Plugging and faults -----------------------------------------------------

void DigitizerModel::SetHotplugListener(HotplugListener listener)
{
    std::lock_guard<std::mutex> lock(m_listenerMutex);
    m_listener = std::move(listener);
}

void DigitizerModel::Notify(bool arrived)
{
    HotplugListener listener;
    {
        std::lock_guard<std::mutex> lock(m_listenerMutex);
        // The listener is copied and called outside m_listenerMutex, so it may replace itself
        // without deadlock.
        listener = m_listener;
    }
    if (listener)
        listener(DevicePath(), arrived);
}

void DigitizerModel::Unplug()
{
    Session session(*this);
    UnplugLocked();
}

void DigitizerModel::UnplugLocked()
{
    // A second unplug does nothing; the first resets private mode, button, scan mode 1, capture
    // and all timers.
    if (!m_plugged)
        return;
    m_plugged = false;
    m_privateMode = false;
    m_powerPressed = false;
    m_scanMode = 1;
    m_transport.StopCapture();
    m_calibrationPending.clear();
    m_calibrationBits = 0;
    m_cleaningMs = 0;
    // While streaming, the removal fires once the stream has ended.
    if (m_streaming) {
        m_removalPending = true;
        m_wake.notify_all();
    } else {
        m_fireRemoval = true;
    }
}

void DigitizerModel::PlugIn()
{
    Session session(*this);
    PlugInLocked();
}

void DigitizerModel::PlugInLocked()
{
    // Refused while the update drive is mounted, so only the mount callback brings the device back
    // then.
    if (m_plugged || m_drive.Mounted())
        return;
    m_plugged = true;
    m_fireArrival = true;
}

void DigitizerModel::PressPowerButton()
{
    Session session(*this);
    if (m_plugged)
        m_powerPressed = true;
}

void DigitizerModel::SetFilmLoaded(bool loaded)
{
    Session session(*this);
    m_transport.SetReel(m_scenario.frames, loaded);
}

void DigitizerModel::JamNextFrame(int stills)
{
    Session session(*this);
    // Faults target the frame after the current one, so the frame in the gate is unaffected.
    m_transport.Jam(m_transport.Frame() + 1, stills);
}

void DigitizerModel::LoseNextExposure(int exposure)
{
    Session session(*this);
    m_transport.LoseExposure(m_transport.Frame() + 1, exposure);
}

void DigitizerModel::PutNextFrameOffPosition()
{
    Session session(*this);
    m_transport.PutOffPosition(m_transport.Frame() + 1);
}

void DigitizerModel::SetRate(Scenario::Rate rate)
{
    Session session(*this);
    m_scenario.rate = rate;
}

void DigitizerModel::SetCalibrationResult(int32_t result)
{
    Session session(*this);
    // A value of -1 restores scripted results; the choice applies to the next completed step, not
    // to the stored result.
    m_calibrationOverride = result;
}

DigitizerModel::Status DigitizerModel::CurrentStatus() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Status status;
    status.plugged = m_plugged;
    status.streaming = m_streaming;
    status.capturing = m_transport.Capturing();
    status.filmInGate = m_transport.FilmInGate();
    status.jammed = m_transport.Jammed();
    status.moving = m_transport.Moving();
    status.cleaning = m_cleaningMs > 0;
    status.powerPressed = m_powerPressed;
    status.updating = m_updating;
    status.frame = m_transport.Frame();
    status.drift = m_transport.Drift();
    status.firmware = m_firmware;
    status.rate = m_scenario.rate;
    return status;
}
