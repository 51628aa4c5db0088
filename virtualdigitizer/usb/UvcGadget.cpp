/*
 * Runs the device side of the camera over gadgetfs. Run opens the controller file, writes the
 * descriptors, starts a stream thread and a watchdog thread, then switches itself to SCHED_FIFO
 * and answers endpoint-0 setup requests. Standard requests cover strings and configuration. Class
 * requests on interface 0 map the camera terminal and processing unit controls onto the
 * UvcBackend, and those on interface 1 keep the probe and commit state. A commit wakes StreamLoop
 * through lock_ and changed_, and StreamLoop writes header-prefixed payloads to the bulk endpoint;
 * generation_, writing_, abortRequested_ and SIGUSR1 let other threads break into a blocked write.
 * To leave the bus, LeaveBus writes to soft_connect, the main loop calls Unregister, and
 * WaitForPlugIn waits for SIGHUP or PlugBackIn before OpenController runs again.
 */
#include "UvcGadget.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/usb/gadgetfs.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// UVC class request codes as they arrive in bRequest; every GET code has the high bit set.
constexpr uint8_t kSetCur = 0x01, kGetCur = 0x81, kGetMin = 0x82, kGetMax = 0x83, kGetRes = 0x84, kGetLen = 0x85,
                  kGetInfo = 0x86, kGetDef = 0x87;
// These IDs match the terminal and unit IDs in UvcDescriptors. Controls are looked up by entity
// and selector together, so gain and exposure time can both use selector 0x04.
constexpr uint8_t kCameraTerminal = 1, kProcessingUnit = 2;
constexpr uint8_t kExposureTime = 0x04, kFocus = 0x06, kIris = 0x09, kZoom = 0x0b, kPanTilt = 0x0d, kRoll = 0x0f;
constexpr uint8_t kGain = 0x04;
// The GET_INFO answer for standard controls, meaning GET and SET are both supported.
constexpr uint8_t kGetSet = 0x03;
constexpr int16_t kRollLimit = 180;
constexpr uint8_t kInvalidControl = 6;  // VC_REQUEST_ERROR_CODE_CONTROL
constexpr const char* kEndpointFile = "ep1in-bulk";

// Seconds from a monotonic clock, used for log stamps and for timing writes in the watchdog.
double Now()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Little-endian values of 1 to 4 bytes; the standard controls are unsigned.
int32_t ReadLe(const uint8_t* p, unsigned bytes)
{
    // Reads at most four bytes and zero-extends, so the bytes ff ff give 65535, not -1;
    // ReadControl casts roll to int16_t itself for that reason.
    uint32_t value = 0;
    for (unsigned i = 0; i < bytes && i < 4; ++i)
        value |= uint32_t(p[i]) << (8 * i);
    return int32_t(value);
}
void WriteLe(uint8_t* p, int32_t value, unsigned bytes)
{
    // Keeps only the low bytes: -180 written into two bytes gives 4c ff.
    for (unsigned i = 0; i < bytes && i < 4; ++i)
        p[i] = uint8_t(uint32_t(value) >> (8 * i));
}

std::vector<UvcGadget::Control> DefaultControls()
{
    // Each entry pairs an entity and selector with its wire length, log name and UvcStandard
    // index. The index -1 sends pan/tilt and roll to the private channel. A length must not exceed
    // 8, the size of the data buffers in ReadControl, ControlValue and HandleControl.
    return {
        {kCameraTerminal, kExposureTime, 4, "exposure_time_abs", int(UvcStandard::Exposure)},
        {kCameraTerminal, kFocus, 2, "focus_abs", int(UvcStandard::Focus)},
        {kCameraTerminal, kIris, 2, "iris_abs", int(UvcStandard::Iris)},
        {kCameraTerminal, kZoom, 2, "zoom_abs", int(UvcStandard::Zoom)},
        {kCameraTerminal, kPanTilt, 8, "pantilt_abs", -1},
        {kCameraTerminal, kRoll, 2, "roll_abs", -1},
        {kProcessingUnit, kGain, 2, "gain", int(UvcStandard::Gain)},
    };
}

// Used only to make log lines readable.
const char* RequestName(unsigned request)
{
    switch (request) {
    case kSetCur: return "SET_CUR";
    case kGetCur: return "GET_CUR";
    case kGetMin: return "GET_MIN";
    case kGetMax: return "GET_MAX";
    case kGetRes: return "GET_RES";
    case kGetLen: return "GET_LEN";
    case kGetInfo: return "GET_INFO";
    case kGetDef: return "GET_DEF";
    default: return "?";
    }
}

// The handler does nothing, but installing it means SIGUSR1 interrupts a blocked write with EINTR
// instead of ending the process.
void OnAbortSignal(int) {}

// Set by the SIGHUP handler or PlugBackIn and consumed by WaitForPlugIn; LeaveBus clears it so an
// older request does not plug the device straight back in.
std::atomic<bool> g_plugRequested{false};
void OnPlugSignal(int) { g_plugRequested = true; }

}  // namespace

// The format list is read once here, so the descriptors and the probe fix-ups never see later
// changes in the backend's list.
UvcGadget::UvcGadget(UvcBackend& backend, Options options)
    : backend_(backend), options_(std::move(options)), formats_(backend.Formats()),
      controls_(DefaultControls())
{
}

void UvcGadget::Log(int level, const char* format, ...) const
{
    // A message is printed only when its level is at or below the configured verbosity, so level 0
    // messages show at every verbosity of zero or more.
    if (options_.verbosity < level)
        return;
    char line[512];
    const int used = std::snprintf(line, sizeof line, "[usb %.3f] ", Now());
    va_list args;
    va_start(args, format);
    // vsnprintf cuts a long message to fit the 512-byte line.
    std::vsnprintf(line + used, sizeof line - size_t(used), format, args);
    va_end(args);
    std::fprintf(stderr, "%s\n", line);
}

// ---- endpoint 0 --------------------------------------------------------------

void UvcGadget::Reply(const void* data, size_t length)
{
    // Writing to endpoint 0 supplies the data stage of an IN request; a failure is only logged.
    if (write(ep0_, data, length) < 0)
        Log(1, "ep0 reply failed: %s", std::strerror(errno));
}

void UvcGadget::Ack()
{
    // A zero-length read completes the status stage of an OUT request that carries no data.
    char byte;
    if (read(ep0_, &byte, 0) < 0)
        Log(1, "ep0 ack failed: %s", std::strerror(errno));
}

void UvcGadget::Stall(bool in)
{
    // Callers pass the direction of the request being refused; the result is ignored because
    // either outcome ends the request.
    char byte = 0;
    // gadgetfs stalls when the transfer goes the wrong way.
    if (in)
        (void)!read(ep0_, &byte, 0);
    else
        (void)!write(ep0_, &byte, 0);
}

int UvcGadget::ReadData(void* data, size_t length)
{
    // Returns the number of bytes read or -1; lostRequests_ counts the failures for the log.
    const int result = int(read(ep0_, data, length));
    if (result < 0) {
        // The host sent the next request before this one's data was read; gadgetfs then
        // drops the data. The real-time control thread should prevent it.
        ++lostRequests_;
        Log(1, "LOST control data (%u so far): %s", lostRequests_, std::strerror(errno));
    }
    return result;
}

void UvcGadget::ReplyString(unsigned index, unsigned length)
{
    // Index 0 answers the language list; indices 1 to 3 answer their string and any higher index
    // is stalled.
    static const char* const kStrings[] = {nullptr, "Kadrix", "Film Digitizer", "0001"};
    uint8_t descriptor[256];
    size_t used = 2;
    if (index == 0) {
        descriptor[2] = 0x09, descriptor[3] = 0x04;  // en-US
        used = 4;
    } else if (index < std::size(kStrings)) {
        // Each ASCII byte becomes two UTF-16LE bytes, so "0001" gives 2 + 8 = 10 bytes. Stopping
        // below 254 keeps the total at most 255, which fits into bLength.
        for (const char* c = kStrings[index]; *c && used < 254; ++c)
            descriptor[used++] = uint8_t(*c), descriptor[used++] = 0;
    } else {
        Stall(true);
        return;
    }
    descriptor[0] = uint8_t(used);
    descriptor[1] = USB_DT_STRING;
    // The reply is cut to the host's wLength, so a two-byte request gets only bLength and the
    // type.
    Reply(descriptor, std::min<size_t>(used, length));
}

void UvcGadget::EnableEndpoint()
{
    // An open endpoint means the bulk endpoint is already enabled, so a repeated SET_CONFIGURATION
    // does not reopen it.
    if (endpoint_ >= 0)
        return;
    const std::string path = options_.gadgetfsFolder + "/" + kEndpointFile;
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        Log(1, "open %s: %s", path.c_str(), std::strerror(errno));
        return;
    }
    // Endpoint setup for gadgetfs: a four-byte tag of 1, then the full-speed descriptor with
    // 64-byte packets and the high-speed one with 512 (bytes 0, 2), matching the configuration
    // descriptors.
    const uint8_t config[4 + 2 * USB_DT_ENDPOINT_SIZE] = {
        1, 0, 0, 0,
        USB_DT_ENDPOINT_SIZE, USB_DT_ENDPOINT, UvcDescriptors::kStreamEndpoint, USB_ENDPOINT_XFER_BULK, 64, 0, 0,
        USB_DT_ENDPOINT_SIZE, USB_DT_ENDPOINT, UvcDescriptors::kStreamEndpoint, USB_ENDPOINT_XFER_BULK, 0, 2, 0};
    if (write(fd, config, sizeof config) < 0) {
        Log(1, "configure %s: %s", kEndpointFile, std::strerror(errno));
        close(fd);
        return;
    }
    // The endpoint is published under lock_ and announced through changed_, because StreamLoop's
    // wait checks endpoint_.
    std::lock_guard<std::mutex> lock(lock_);
    endpoint_ = fd;
    changed_.notify_all();
    Log(1, "bulk endpoint enabled");
}

void UvcGadget::FixStreamingControl(StreamingControl& control) const
{
    // formats_ must not be empty, since format 1 is the fallback and its sizes are read.
    unsigned format = control.formatIndex, frame = control.frameIndex;
    if (format < 1 || format > formats_.size())
        format = 1;
    // The frame index is checked against the format that remains after correction: format 3 frame
    // 2 with only two formats becomes format 1, and frame 2 stays only if format 1 has at least
    // two sizes.
    if (frame < 1 || frame > formats_[format - 1].sizes.size())
        frame = 1;
    control.formatIndex = uint8_t(format);
    control.frameIndex = uint8_t(frame);
    // The host cannot choose the interval, the frame size or the payload size; the device always
    // sets them.
    control.frameInterval = UvcDescriptors::kFrameInterval;
    control.maxVideoFrameSize = UvcDescriptors::MaxFrameBytes(formats_, format, frame);
    control.maxPayloadTransferSize = UvcDescriptors::kPayloadBytes;
}

void UvcGadget::RequestAbort()
{
    std::lock_guard<std::mutex> lock(lock_);
    // A signal is sent only while a payload write is running; otherwise abortRequested_ is left as
    // it is.
    if (writing_) {
        abortRequested_ = true;
        pthread_kill(streamThread_, SIGUSR1);
    }
}

void UvcGadget::HandleStreamingSet(unsigned selector, unsigned length)
{
    StreamingControl control{};
    // A short or failed read leaves the other fields zero, and FixStreamingControl then turns zero
    // indices into 1.
    if (ReadData(&control, std::min<size_t>(length, sizeof control)) < 0)
        return;
    FixStreamingControl(control);
    Log(1, "CTRL SET_CUR %s format=%u frame=%u", selector == 1 ? "PROBE" : "COMMIT", control.formatIndex,
        control.frameIndex);
    (selector == 1 ? probe_ : commit_) = control;
    // Any probe or commit ends a half-sent picture of an earlier stream.
    RequestAbort();
    std::lock_guard<std::mutex> lock(lock_);
    // Probes and commits both raise generation_, so StreamLoop calls StartStream again and skips
    // fetching a picture for the old settings; only a commit replaces active_ and wakes the stream
    // thread.
    ++generation_;
    if (selector == 2) {
        active_ = control;
        committed_ = true;
        changed_.notify_all();
    }
}

void UvcGadget::HandleStreaming(const usb_ctrlrequest& request, unsigned selector)
{
    const bool in = request.bRequestType & USB_DIR_IN;
    const unsigned length = request.wLength;
    // Only probe (1) and commit (2) exist. Other selectors set the error code; an OUT request with
    // data has up to 64 bytes drained instead of being stalled.
    if (selector != 1 && selector != 2) {
        lastError_ = kInvalidControl;
        uint8_t sink[64];
        if (in || length == 0)
            Stall(in);
        else
            ReadData(sink, std::min<size_t>(length, sizeof sink));
        return;
    }
    StreamingControl& stored = selector == 1 ? probe_ : commit_;
    switch (request.bRequest) {
    case kSetCur:
        HandleStreamingSet(selector, length);
        break;
    case kGetCur:
    case kGetMin:
    case kGetMax:
    case kGetDef: {
        StreamingControl answer = stored;
        // GET_DEF always answers format 1 frame 1. The other GETs answer the same default until
        // the host has set this selector, and that default is then stored so later reads agree
        // with it.
        if (request.bRequest == kGetDef || stored.formatIndex == 0) {
            answer = StreamingControl{};
            answer.formatIndex = 1, answer.frameIndex = 1;
            FixStreamingControl(answer);
            if (stored.formatIndex == 0)
                stored = answer;
        }
        Reply(&answer, std::min<size_t>(length, sizeof answer));
        break;
    }
    case kGetLen: {
        // The control's size goes out as a two-byte length with a zero high byte.
        const uint8_t size[2] = {sizeof(StreamingControl), 0};
        Reply(size, 2);
        break;
    }
    case kGetInfo: {
        // The probe and commit controls support GET and SET.
        const uint8_t info = 0x03;
        Reply(&info, 1);
        break;
    }
    default:
        Stall(in);
    }
}

// SET_CUR data goes to the backend.
bool UvcGadget::ReadControl(const Control& control)
{
    // Exactly control.length bytes are read. Pan/tilt carries two signed four-byte halves; any
    // other private control is taken as roll, its low two bytes read as int16_t, so ff ff becomes
    // -1.
    uint8_t data[8]{};
    if (ReadData(data, control.length) < 0)
        return false;
    if (control.standard >= 0) {
        Log(1, "CTRL SET_CUR %s %d", control.name, ReadLe(data, control.length));
        return backend_.WriteStandard(UvcStandard(control.standard), ReadLe(data, control.length));
    }
    if (control.selector == kPanTilt) {
        Log(2, "CTRL SET_CUR pantilt %d %d", ReadLe(data, 4), ReadLe(data + 4, 4));
        return backend_.SetPanTilt(ReadLe(data, 4), ReadLe(data + 4, 4));
    }
    const int16_t roll = int16_t(ReadLe(data, 2));
    Log(1, "CTRL SET_CUR roll %d", roll);
    return backend_.SetRoll(roll);
}

// GET_CUR, GET_MIN, GET_MAX, GET_RES or GET_DEF of a control; false when the backend fails.
bool UvcGadget::ControlValue(const Control& control, unsigned request, uint8_t* data)
{
    // A standard control fetches all its values from the backend on each request; any request
    // other than CUR, MIN, MAX and RES gets the default.
    if (control.standard >= 0) {
        UvcControlValues values{};
        if (!backend_.ReadStandard(UvcStandard(control.standard), values))
            return false;
        const int32_t value = request == kGetCur   ? values.current
                              : request == kGetMin ? values.minimum
                              : request == kGetMax ? values.maximum
                              : request == kGetRes ? values.resolution
                                                   : values.defaults;
        WriteLe(data, value, control.length);
        return true;
    }
    // Roll reports the range -180 to 180 in steps of 1, and both GET_CUR and GET_DEF answer 0
    // rather than the value last set.
    if (control.selector == kRoll) {
        const int32_t roll = request == kGetMin   ? -kRollLimit
                             : request == kGetMax ? kRollLimit
                             : request == kGetRes ? 1
                                                  : 0;
        WriteLe(data, roll, 2);
        return true;
    }
    // The private channel uses the whole 32-bit range of both halves.
    int32_t pan = request == kGetMin ? INT32_MIN : request == kGetMax ? INT32_MAX : request == kGetRes ? 1 : 0;
    int32_t tilt = pan;
    // Only GET_CUR of pan/tilt reaches the backend; GET_DEF answers 0 for both halves.
    if (request == kGetCur) {
        if (!backend_.GetPanTilt(pan, tilt))
            return false;
        Log(2, "CTRL GET_CUR pantilt -> %d %d", pan, tilt);
    }
    WriteLe(data, pan, 4);
    WriteLe(data + 4, tilt, 4);
    return true;
}

uint8_t UvcGadget::ControlInfo(const Control& control)
{
    // The backend chooses the GET_INFO answer for both private controls, roll as well as pan/tilt.
    return control.standard >= 0 ? kGetSet : backend_.PanTiltInfo();
}

void UvcGadget::HandleControl(const usb_ctrlrequest& request, unsigned entity, unsigned selector)
{
    const bool in = request.bRequestType & USB_DIR_IN;
    const unsigned length = request.wLength;
    // The request error code control answers lastError_ as the previous request left it.
    if (entity == 0 && selector == 0x02 && request.bRequest == kGetCur) {  // request error code
        Reply(&lastError_, 1);
        return;
    }
    auto found = std::find_if(controls_.begin(), controls_.end(),
                              [&](const Control& c) { return c.entity == entity && c.selector == selector; });
    if (found == controls_.end()) {
        Log(1, "CTRL %s entity=%u cs=0x%02x: no such control, stall", RequestName(request.bRequest), entity, selector);
        lastError_ = kInvalidControl;
        uint8_t sink[64];
        if (in || length == 0)
            Stall(in);
        else
            ReadData(sink, std::min<size_t>(length, sizeof sink));
        return;
    }
    const Control& control = *found;
    // lastError_ is reset for each request that addresses a known control.
    lastError_ = 0;
    uint8_t data[8]{};
    switch (request.bRequest) {
    case kSetCur:
        // gadgetfs has already finished the status stage of a SET_CUR, as Run explains, so a
        // backend failure can reach the host only through the error code it reads next.
        if (!ReadControl(control))
            lastError_ = 1;  // not ready
        break;
    case kGetCur:
    case kGetMin:
    case kGetMax:
    case kGetRes:
    case kGetDef:
        if (!ControlValue(control, request.bRequest, data)) {
            lastError_ = 1;
            // A failed GET stalls and sets error code 1, so the host can read why.
            Stall(true);
            return;
        }
        Log(2, "CTRL %s %s", RequestName(request.bRequest), control.name);
        // The reply is cut to whichever is shorter, the host's wLength or the control's length.
        Reply(data, std::min<size_t>(length, control.length));
        break;
    case kGetLen: {
        const uint8_t size[2] = {control.length, 0};
        Reply(size, 2);
        break;
    }
    case kGetInfo: {
        const uint8_t info = ControlInfo(control);
        Log(1, "CTRL GET_INFO %s -> 0x%02x", control.name, info);
        Reply(&info, 1);
        break;
    }
    default:
        Stall(in);
    }
}

void UvcGadget::HandleStandard(const usb_ctrlrequest& request)
{
    const bool in = request.bRequestType & USB_DIR_IN;
    switch (request.bRequest) {
    case USB_REQ_GET_DESCRIPTOR:
        // Only string descriptors are answered here; any other GET_DESCRIPTOR is stalled.
        if ((request.wValue >> 8) == USB_DT_STRING)
            ReplyString(request.wValue & 0xff, request.wLength);
        else
            Stall(true);
        return;
    case USB_REQ_SET_CONFIGURATION:
        Log(1, "SET_CONFIGURATION %u", request.wValue);
        // A nonzero configuration enables the bulk endpoint before the backend hears of it;
        // configuration 0 is only acknowledged.
        if (request.wValue) {
            EnableEndpoint();
            backend_.Configured();
        }
        Ack();
        return;
    case USB_REQ_SET_INTERFACE:
        // With no alternate settings, SET_INTERFACE changes nothing and GET_INTERFACE always
        // answers setting 0.
        Log(1, "SET_INTERFACE intf=%u alt=%u", request.wIndex, request.wValue);
        Ack();
        return;
    case USB_REQ_GET_INTERFACE: {
        const uint8_t alternate = 0;
        Reply(&alternate, 1);
        return;
    }
    default:
        Log(1, "standard request 0x%02x not handled, stall", request.bRequest);
        Stall(in);
    }
}

void UvcGadget::HandleSetup(const usb_ctrlrequest& request)
{
    const unsigned type = request.bRequestType;
    const bool in = type & USB_DIR_IN;
    if ((type & USB_TYPE_MASK) == USB_TYPE_STANDARD) {
        HandleStandard(request);
        return;
    }
    if ((type & USB_TYPE_MASK) == USB_TYPE_CLASS && (type & USB_RECIP_MASK) == USB_RECIP_INTERFACE) {
        // The low byte of wIndex is the interface and the high byte the entity; the high byte of
        // wValue is the selector. For example wIndex 0x0200 with wValue 0x0400 gives interface 0,
        // entity 2, selector 4, which is gain.
        const unsigned interface = request.wIndex & 0xff, entity = request.wIndex >> 8, selector = request.wValue >> 8;
        if (interface == 1 && entity == 0)
            HandleStreaming(request, selector);
        else if (interface == 0)
            HandleControl(request, entity, selector);
        else
            Stall(in);
        return;
    }
    Log(1, "request 0x%02x/0x%02x not handled, stall", type, request.bRequest);
    uint8_t sink[256];
    // An unknown OUT request has up to 256 bytes of its data drained; one without data, or any IN
    // request, is stalled.
    if (in || request.wLength == 0)
        Stall(in);
    else
        ReadData(sink, std::min<size_t>(request.wLength, sizeof sink));
}

// ---- streaming ---------------------------------------------------------------

int UvcGadget::WriteEndpoint(const uint8_t* data, size_t length, bool payload)
{
    // Only payload writes are tracked for aborts and the watchdog, and an abort already pending
    // fails the write with EINTR before it starts.
    if (payload) {
        std::lock_guard<std::mutex> lock(lock_);
        if (abortRequested_) {
            errno = EINTR;
            return -1;
        }
        writing_ = true;
        writeStarted_ = Now();
    }
    const ssize_t written = write(endpoint_, data, length);
    if (payload) {
        // errno is saved around taking the lock, so the caller still sees the write's error.
        const int error = errno;
        std::lock_guard<std::mutex> lock(lock_);
        writing_ = false;
        errno = error;
    }
    return written < 0 ? -1 : 0;
}

bool UvcGadget::SendPicture(const std::vector<uint8_t>& picture, unsigned fid)
{
    // One payload buffer per thread is reused for every picture; its first two bytes are the
    // header: its length, then end-of-header 0x80, the frame ID bit, and 0x02 on the last payload.
    static thread_local std::vector<uint8_t> payload(UvcDescriptors::kPayloadBytes);
    size_t offset = 0, left = picture.size();
    while (left > 0) {
        // Each payload carries at most 16382 picture bytes; a remainder of 510 would make a
        // 512-byte payload, so it goes out as 509 bytes and then 1.
        size_t chunk = std::min<size_t>(left, UvcDescriptors::kPayloadBytes - 2);
        // A payload shorter than the maximum must end with a short packet, so it may
        // not be a multiple of 512 bytes: one byte moves to a last tiny payload.
        if (chunk + 2 < UvcDescriptors::kPayloadBytes && (chunk + 2) % 512 == 0)
            --chunk;
        payload[0] = 2;
        // EOF is set only when this chunk empties the picture, so after a split it goes on the
        // final tiny payload.
        payload[1] = uint8_t(0x80 | fid | (chunk == left ? 0x02 : 0));  // EOF on the last
        std::memcpy(payload.data() + 2, picture.data() + offset, chunk);
        if (WriteEndpoint(payload.data(), chunk + 2, true) < 0) {
            Log(1, "stream: picture aborted at %zu/%zu bytes (%s)", offset, picture.size(), std::strerror(errno));
            std::lock_guard<std::mutex> lock(lock_);
            // The abort is used up here, so the next header write is not refused.
            abortRequested_ = false;
            return false;
        }
        offset += chunk;
        left -= chunk;
    }
    return true;
}

void UvcGadget::StreamLoop()
{
    std::vector<uint8_t> picture;
    // started holds the generation StartStream last ran for; its first value ~0u makes the first
    // commit start the backend.
    unsigned fid = 0, sent = 0, started = ~0u;
    for (;;) {
        StreamingControl control;
        unsigned generation;
        {
            std::unique_lock<std::mutex> lock(lock_);
            // The thread sleeps until a commit has happened with the endpoint open, or until
            // Unregister asks for a detach.
            changed_.wait(lock, [this] { return (committed_ && endpoint_ >= 0) || detach_; });
            if (detach_) {
                // The device leaves the bus: the endpoint file goes with it.
                if (endpoint_ >= 0)
                    close(endpoint_);
                // This thread closes the endpoint because it is the thread that writes to it;
                // clearing detach_ and notifying ends Unregister's wait.
                endpoint_ = -1;
                detach_ = false;
                changed_.notify_all();
                continue;
            }
            control = active_;
            generation = generation_;
        }
        if (started != generation) {
            backend_.StartStream(control.formatIndex, control.frameIndex);
            started = generation;
        }
        // The header-only payload stays queued while the host is not streaming.
        const uint8_t header[2] = {2, uint8_t(0x80 | fid)};
        // This write does not count as a payload write, so RequestAbort and the watchdog never
        // signal it; errors other than EINTR wait 100 ms before retrying, so failures do not spin
        // the loop.
        if (WriteEndpoint(header, 2, false) < 0) {
            if (errno != EINTR) {
                Log(1, "stream: sync write failed: %s", std::strerror(errno));
                usleep(100000);
            }
            continue;
        }
        {
            std::lock_guard<std::mutex> lock(lock_);
            // An abort raised outside a payload write is dropped here. If a probe or commit came
            // during the wait, the loop starts over so that StartStream runs first.
            abortRequested_ = false;
            if (generation != generation_)
                continue;
        }
        // The 200 ms limit brings the loop back to check commits and detaches even when the
        // backend has no picture.
        if (!backend_.NextFrame(picture, 200))
            continue;
        const bool complete = SendPicture(picture, fid);
        // The frame ID toggles after every picture, whole or not, so the host sees a new frame
        // start.
        fid ^= 1;
        if (!complete)
            backend_.NotSent(picture);
        // Logs pictures 1, 31, 61 and so on.
        if (complete && ++sent % 30 == 1)
            Log(1, "stream: sent picture %u (%zu bytes, format %u frame %u)", sent, picture.size(), control.formatIndex,
                control.frameIndex);
    }
}

void UvcGadget::WatchdogLoop()
{
    for (;;) {
        usleep(50000);
        std::lock_guard<std::mutex> lock(lock_);
        // Every 50 ms the watchdog checks for a payload write that has run past watchdogMs, or for
        // an abort still pending while the write runs. It repeats the signal each round until
        // writing_ clears, which also covers a signal that arrived before the write blocked.
        if (writing_ && (abortRequested_ || (Now() - writeStarted_) * 1000 > options_.watchdogMs)) {
            abortRequested_ = true;
            pthread_kill(streamThread_, SIGUSR1);
        }
    }
}

// ---- main loop ---------------------------------------------------------------

bool UvcGadget::OpenController()
{
    // The controller file is the one entry of the gadgetfs folder that is no endpoint.
    std::string path;
    // If there is more than one entry that is not an endpoint, the last one readdir returns is
    // used.
    if (DIR* folder = opendir(options_.gadgetfsFolder.c_str())) {
        while (const dirent* entry = readdir(folder))
            if (entry->d_name[0] != '.' && std::strncmp(entry->d_name, "ep", 2) != 0)
                path = options_.gadgetfsFolder + "/" + entry->d_name;
        closedir(folder);
    }
    if (path.empty()) {
        Log(0, "no USB device controller in %s (is gadgetfs mounted?)", options_.gadgetfsFolder.c_str());
        return false;
    }
    // The soft_connect path is found on the first open and kept across later plug-ins.
    if (softConnect_.empty())
        softConnect_ = SoftConnectFile(path.substr(path.find_last_of('/') + 1));
    ep0_ = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (ep0_ < 0) {
        Log(0, "%s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    const std::vector<uint8_t> descriptors = UvcDescriptors::GadgetfsBlob(backend_.Identity(), formats_);
    // One configuration is (total - 4-byte tag - 18-byte device descriptor) / 2, which holds
    // because both configurations are built alike: 502 bytes in all give 240.
    const size_t configuration = (descriptors.size() - 4 - USB_DT_DEVICE_SIZE) / 2;
    if (configuration > UvcDescriptors::kConfigurationLimit) {
        Log(0, "the configuration descriptor has %zu bytes; gadgetfs passes only %zu", configuration,
            UvcDescriptors::kConfigurationLimit);
        return false;
    }
    // Writing the descriptors registers the device with gadgetfs; the host enumerates it
    // afterwards.
    if (write(ep0_, descriptors.data(), descriptors.size()) < 0) {
        Log(0, "writing the descriptors: %s", std::strerror(errno));
        return false;
    }
    Log(1, "descriptors written to %s (%zu bytes), waiting for the host", path.c_str(), descriptors.size());
    return true;
}

// The controller's soft_connect in the UDC class folder ("dummy_udc" is "dummy_udc.0" there).
std::string UvcGadget::SoftConnectFile(const std::string& controller) const
{
    std::string path;
    // The last matching name wins. When the folder or a match is missing the path stays empty, and
    // SoftConnect then only logs.
    if (DIR* folder = opendir(options_.udcClassFolder.c_str())) {
        while (const dirent* entry = readdir(folder)) {
            const std::string name = entry->d_name;
            if (name == controller || name.rfind(controller + ".", 0) == 0)
                path = options_.udcClassFolder + "/" + name + "/soft_connect";
        }
        closedir(folder);
    }
    return path;
}

bool UvcGadget::SoftConnect(const char* command)
{
    // The file is opened for each command; success needs the whole command written in one write.
    const int fd = softConnect_.empty() ? -1 : open(softConnect_.c_str(), O_WRONLY | O_CLOEXEC);
    const size_t length = std::strlen(command);
    const bool written = fd >= 0 && write(fd, command, length) == ssize_t(length);
    if (!written)
        Log(1, "%s := %s: %s", softConnect_.empty() ? "soft_connect" : softConnect_.c_str(), command,
            softConnect_.empty() ? "no such file" : std::strerror(errno));
    if (fd >= 0)
        close(fd);
    return written;
}

void UvcGadget::LeaveBus()
{
    {
        std::lock_guard<std::mutex> lock(lock_);
        // Repeated calls do nothing while a departure is already under way; WaitForEvents notices
        // leaving_ and the main loop then unregisters.
        if (leaving_)
            return;
        leaving_ = true;
    }
    g_plugRequested = false;
    // The controller lets go of the bus first, so the host has let go of the device and no
    // request is pending when the device unregisters.
    Log(1, "leaving the bus");
    // If the disconnect cannot be written, leaving_ goes back to false and the main loop keeps
    // serving requests.
    if (!SoftConnect("disconnect")) {
        std::lock_guard<std::mutex> lock(lock_);
        leaving_ = false;
    }
}

// Waits until endpoint 0 has events; false when the device is to leave the bus.
bool UvcGadget::WaitForEvents()
{
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(lock_);
            // Polling in 200 ms steps lets the loop notice leaving_ within that time even when no
            // events arrive.
            if (leaving_)
                return false;
        }
        pollfd ready{ep0_, POLLIN, 0};
        if (poll(&ready, 1, 200) > 0)
            return true;
    }
}

void UvcGadget::Unregister()
{
    // Must not run on the stream thread, which is the thread that ends the wait below. committed_
    // goes false so the stream does not restart, a running payload write is aborted, and ep0_ is
    // closed only after StreamLoop has closed the bulk endpoint.
    std::unique_lock<std::mutex> lock(lock_);
    committed_ = false;
    detach_ = true;
    ++generation_;
    if (writing_) {
        abortRequested_ = true;
        pthread_kill(streamThread_, SIGUSR1);
    }
    changed_.notify_all();
    changed_.wait(lock, [this] { return !detach_; });
    lock.unlock();
    close(ep0_);
    ep0_ = -1;
    Log(1, "off the bus; SIGHUP plugs the cable back in");
}

void UvcGadget::PlugBackIn()
{
    // Sets the same flag as SIGHUP, for callers on other threads.
    g_plugRequested = true;
}

void UvcGadget::WaitForPlugIn()
{
    // exchange uses up the request, so one SIGHUP plugs the device in once; the flag is checked
    // every 50 ms.
    while (!g_plugRequested.exchange(false))
        usleep(50000);
    std::lock_guard<std::mutex> lock(lock_);
    leaving_ = false;
    Log(1, "plugged back in");
}

int UvcGadget::Run()
{
    // Run returns 1 only when the controller cannot be opened; otherwise it loops forever.
    if (!OpenController())
        return 1;
    struct sigaction action {};
    action.sa_handler = OnAbortSignal;  // no SA_RESTART: an aborted write returns EINTR
    sigaction(SIGUSR1, &action, nullptr);
    struct sigaction plug {};
    plug.sa_handler = OnPlugSignal;
    sigaction(SIGHUP, &plug, nullptr);
    // SIGPIPE is ignored, so a write that would raise it fails with an error instead of ending the
    // process.
    signal(SIGPIPE, SIG_IGN);
    // Both threads start before this one turns real-time, so they stay ordinary.
    {
        // streamThread_ is set under lock_ because RequestAbort, Unregister and the watchdog read
        // it under the same lock.
        std::lock_guard<std::mutex> lock(lock_);
        stream_ = std::thread(&UvcGadget::StreamLoop, this);
        streamThread_ = stream_.native_handle();
    }
    watchdog_ = std::thread(&UvcGadget::WatchdogLoop, this);
    // gadgetfs completes a SET_CUR's status stage before user space has read its data and
    // drops the data when the next request comes first: a real-time control thread is
    // woken at SETUP time and runs before the host's thread can send the next one.
    sched_param priority{};
    priority.sched_priority = 50;
    // A failure only logs; the device still works, but SET_CUR data may then be lost as described
    // above.
    if (sched_setscheduler(0, SCHED_FIFO, &priority) < 0)
        Log(1, "SCHED_FIFO: %s (control requests may be lost)", std::strerror(errno));
    for (;;) {
        if (!WaitForEvents()) {
            Unregister();
            WaitForPlugIn();
            if (!OpenController())
                return 1;
            continue;
        }
        usb_gadgetfs_event events[5];
        // Up to five events per read; a partial event at the end is ignored by the integer
        // division below.
        const ssize_t got = read(ep0_, events, sizeof events);
        if (got < 0) {
            // Interrupted, removed or not-ready reads are retried at once; other errors wait 100
            // ms.
            if (errno == EINTR || errno == EIDRM || errno == EAGAIN)
                continue;
            Log(1, "ep0 read: %s", std::strerror(errno));
            usleep(100000);
            continue;
        }
        for (size_t i = 0; i < size_t(got) / sizeof events[0]; ++i) {
            if (events[i].type == GADGETFS_SETUP)
                HandleSetup(events[i].u.setup);
            else if (events[i].type == GADGETFS_CONNECT)
                Log(1, "CONNECT speed %d", events[i].u.speed);
            else if (events[i].type == GADGETFS_DISCONNECT)
                Log(1, "DISCONNECT");
        }
    }
}
