/*
 * Drives a V4L2 capture node as a CameraDevice. EnumerateAll scans sysfs for videoN nodes in
 * numeric order, Open keeps those that can capture and stream, and the constructor probes the
 * pan/tilt limits and whether pan/tilt reads reach the device. Formats must run before
 * SelectFormat, because SelectFormat only accepts a size and subtype from the list that Formats
 * last cached; the chosen entry also decides whether frames are converted before delivery.
 * StartStreaming maps and queues kernel buffers and starts a thread that polls, dequeues, delivers
 * and requeues frames until StopStreaming or an error, and an error is reported as loss through
 * the process-wide listener. Pan/tilt writes are remembered, so a read that only echoes them can
 * be recognised as served from the driver's cache.
 */
#include "V4l2Camera.h"

#include "LenscoreLog.h"
#include "SystemV4l2Io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <set>

namespace {

namespace fs = std::filesystem;

// Flag values exchanged with callers of the property methods: bit 0 asks for automatic mode, and
// every read here reports manual.
constexpr int32_t kFlagsAuto = 1;
constexpr int32_t kFlagsManual = 2;

// An errno as an HRESULT of the Win32 facility, so the code survives in the logs.
HRESULT FromErrno(int negativeErrno)
{
    // Non-negative results mean success; otherwise the errno's low 16 bits go into the code, e.g.
    // -EACCES (13) becomes 0x8007000D.
    if (negativeErrno >= 0)
        return S_OK;
    return static_cast<HRESULT>(0x80070000u | (uint32_t(-negativeErrno) & 0xFFFFu));
}

uint32_t SubtypeOf(uint32_t pixelFormat)
{
    // Formats the library cannot use give 0; BGR24 shares the RGB24 subtype because ConversionOf
    // routes both through the converter.
    switch (pixelFormat) {
    case V4L2_PIX_FMT_YUYV:
        return kSubtypeYUY2;
    case V4L2_PIX_FMT_UYVY:
        return kSubtypeUYVY;
    case V4L2_PIX_FMT_MJPEG:
        return kSubtypeMJPG;
    case V4L2_PIX_FMT_RGB24:
    case V4L2_PIX_FMT_BGR24:
        return kSubtypeRGB24;
    default:
        return 0;
    }
}

struct StandardControl {
    uint32_t value;
    uint32_t automatic;  // 0 when the property has no automatic mode
};

// Exposure, zoom, focus, iris and gain, in the library's index order.
constexpr StandardControl kStandardControls[] = {
    {V4L2_CID_EXPOSURE_ABSOLUTE, V4L2_CID_EXPOSURE_AUTO},
    {V4L2_CID_ZOOM_ABSOLUTE, 0},
    {V4L2_CID_FOCUS_ABSOLUTE, V4L2_CID_FOCUS_AUTO},
    {V4L2_CID_IRIS_ABSOLUTE, 0},
    {V4L2_CID_GAIN, V4L2_CID_AUTOGAIN},
};

const StandardControl* StandardAt(int index)
{
    // Indexes outside the table, negative ones included, yield null, which the property methods
    // treat as a missing control.
    if (index < 0 || index >= int(std::size(kStandardControls)))
        return nullptr;
    return &kStandardControls[index];
}

std::wstring Widen(const std::string& text)
{
    // Names and sysfs values are ASCII in practice; anything else becomes '?'.
    std::wstring wide;
    for (unsigned char c : text)
        wide.push_back(c < 0x80 ? wchar_t(c) : L'?');
    return wide;
}

std::wstring UpperCase(std::wstring text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return wchar_t(std::towupper(c)); });
    return text;
}

std::string ReadLine(const fs::path& path)
{
    // A missing or unreadable file yields an empty string, which DevicePathFromSysfs treats as no
    // identifier at that level.
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// "video12" -> 12, or -1.
int NodeNumber(const std::string& name)
{
    // Rejects names without the prefix as well as a bare "video"; the 100000 guard stops a long
    // digit run before int overflows, and "video007" gives 7.
    if (name.rfind("video", 0) != 0 || name.size() == 5)
        return -1;
    int number = 0;
    for (size_t i = 5; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9' || number > 100000)
            return -1;
        number = number * 10 + (name[i] - '0');
    }
    return number;
}

// Pan and tilt in one request: uvcvideo turns it into one SET_CUR or GET_CUR of the
// camera terminal's Pan/Tilt control. Returns 0 or -errno; the values are read back.
int PanTiltRequest(V4l2Io& io, int fd, unsigned long request, int32_t& pan, int32_t& tilt)
{
    // The input values matter only for a set; both the set and the get copy the array back, so
    // callers see what the driver reports.
    v4l2_ext_control controls[2]{};
    controls[0].id = V4L2_CID_PAN_ABSOLUTE;
    controls[0].value = pan;
    controls[1].id = V4L2_CID_TILT_ABSOLUTE;
    controls[1].value = tilt;
    v4l2_ext_controls both{};
    both.which = V4L2_CTRL_WHICH_CUR_VAL;
    both.count = 2;
    both.controls = controls;
    const int result = io.Ioctl(fd, request, &both);
    pan = controls[0].value;
    tilt = controls[1].value;
    return result;
}

std::optional<V4l2FrameConverter::Source> ConversionOf(uint32_t pixelFormat)
{
    // Only native RGB24 and BGR24 need converting; YUV and MJPG entries pass frames through
    // unchanged unless AddConvertedYuyv adds a converted entry.
    if (pixelFormat == V4L2_PIX_FMT_RGB24)
        return V4l2FrameConverter::Source::Rgb24;
    if (pixelFormat == V4L2_PIX_FMT_BGR24)
        return V4l2FrameConverter::Source::Bgr24;
    return std::nullopt;
}

std::mutex g_listenerLock;
HotplugListener g_lossListener;  // under g_listenerLock

// Logs a problem of a device node only the first time it is seen in this process.
bool FirstTime(const std::string& node, const std::string& what)
{
    static std::mutex lock;
    static std::set<std::string> seen;
    std::lock_guard<std::mutex> hold(lock);
    // insert reports whether the key is new; the key joins node and message with a newline, so a
    // different errno text for the same node is logged again.
    return seen.insert(node + "\n" + what).second;
}

// Nodes found to answer pan/tilt reads from the driver's cache, for later opens.
std::mutex g_cachedLock;
std::set<std::string> g_cachedNodes;  // under g_cachedLock

bool KnownCached(const std::string& node)
{
    std::lock_guard<std::mutex> lock(g_cachedLock);
    return g_cachedNodes.count(node) != 0;
}

CameraRange RangeOf(const v4l2_queryctrl& query, int32_t caps)
{
    return CameraRange{query.minimum, query.maximum, query.step, query.default_value, caps};
}

}  // namespace

std::vector<std::unique_ptr<CameraDevice>> V4l2Camera::EnumerateAll()
{
    // Uses the real system calls against the live sysfs and /dev trees.
    return EnumerateAll(std::make_shared<SystemV4l2Io>(), "/sys", "/dev");
}

std::vector<std::unique_ptr<CameraDevice>> V4l2Camera::EnumerateAll(const std::shared_ptr<V4l2Io>& io,
                                                                    const std::string& sysfsRoot,
                                                                    const std::string& devRoot)
{
    std::vector<std::pair<int, std::string>> nodes;
    std::error_code error;
    // A missing class directory sets error and yields an empty listing instead of throwing.
    for (const auto& entry : fs::directory_iterator(fs::path(sysfsRoot) / "class" / "video4linux", error)) {
        const std::string name = entry.path().filename().string();
        const int number = NodeNumber(name);
        if (number >= 0)
            nodes.emplace_back(number, name);
    }
    // Sorting the (number, name) pairs orders nodes numerically, so video2 comes before video10,
    // which sorting by name alone would put first.
    std::sort(nodes.begin(), nodes.end());
    std::vector<std::unique_ptr<CameraDevice>> cameras;
    for (const auto& [number, name] : nodes) {
        // Nodes that fail to open or lack capture and streaming are dropped; the device path is
        // built from sysfs, not from the /dev node.
        auto camera = Open(io, devRoot + "/" + name, DevicePathFromSysfs(sysfsRoot, name));
        if (camera)
            cameras.push_back(std::move(camera));
    }
    return cameras;
}

std::wstring V4l2Camera::DevicePathFromSysfs(const std::string& sysfsRoot, const std::string& nodeName)
{
    const int number = NodeNumber(nodeName);
    // A malformed node name falls back to the suffix VIDEO0; "video3" gives VIDEO3.
    const std::wstring suffix = L"VIDEO" + std::to_wstring(number < 0 ? 0 : number);
    std::error_code error;
    // canonical resolves the sysfs link to the real device directory; if it fails, error skips the
    // loop and the path becomes just LNX:VIDEOn.
    fs::path dir = fs::canonical(fs::path(sysfsRoot) / "class" / "video4linux" / nodeName / "device", error);
    // The node hangs off a USB interface; the USB device folder above it has the identifiers.
    for (int up = 0; !error && up < 4 && !dir.empty(); ++up, dir = dir.parent_path()) {
        const std::string vendor = ReadLine(dir / "idVendor");
        const std::string product = ReadLine(dir / "idProduct");
        if (vendor.empty() || product.empty())
            continue;
        // The first of up to four folders holding both idVendor and idProduct is the USB device,
        // and its folder name is the port, e.g. vendor 2861, product 0001 in folder 1-2 for video0
        // gives LNX:USB#VID_2861&PID_0001#1-2#VIDEO0.
        return UpperCase(L"LNX:USB#VID_" + Widen(vendor) + L"&PID_" + Widen(product) + L"#" +
                         Widen(dir.filename().string()) + L"#" + suffix);
    }
    return L"LNX:" + suffix;
}

void V4l2Camera::SetLossListener(HotplugListener listener)
{
    std::lock_guard<std::mutex> lock(g_listenerLock);
    // Replaces the listener for every camera at once; ReportLoss copies it under the lock and
    // calls the copy outside it.
    g_lossListener = std::move(listener);
}

std::unique_ptr<V4l2Camera> V4l2Camera::Open(const std::shared_ptr<V4l2Io>& io, const std::string& node,
                                             const std::wstring& devicePath)
{
    const int fd = io->Open(node);
    if (fd < 0) {
        // A digitizer the user can not open looks like none at all: say which node and why.
        if (FirstTime(node, std::strerror(-fd)))
            WriteLog("V4l2Camera: %s can not be opened (%s)%s", node.c_str(), std::strerror(-fd),
                     fd == -EACCES || fd == -EPERM ? "; the user needs the video group or the package's udev rule"
                                                   : "");
        return nullptr;
    }
    v4l2_capability caps{};
    const int result = io->Ioctl(fd, VIDIOC_QUERYCAP, &caps);
    // device_caps describes this node alone and is valid only when V4L2_CAP_DEVICE_CAPS is set;
    // otherwise the whole device's capabilities are used.
    const uint32_t deviceCaps = (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
    const uint32_t needed = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    // Metadata and output nodes fail here, so only nodes that capture with streaming I/O become
    // cameras.
    if (result < 0 || (deviceCaps & needed) != needed) {
        io->Close(fd);
        return nullptr;
    }
    // card is a fixed array that need not end in a null, so strnlen bounds the copy by its size.
    const std::string card(reinterpret_cast<const char*>(caps.card), strnlen(reinterpret_cast<const char*>(caps.card), sizeof caps.card));
    std::unique_ptr<V4l2Camera> camera(new V4l2Camera(io, fd, node, Widen(card), devicePath));
    return camera;
}

V4l2Camera::V4l2Camera(std::shared_ptr<V4l2Io> io, int fd, std::string node, std::wstring name, std::wstring path)
    : io_(std::move(io)), fd_(fd), node_(std::move(node)), name_(std::move(name)), path_(std::move(path))
{
    // When both controls exist, the read path is settled here if possible: volatile means Device,
    // and a node already marked in this process means Cache; otherwise readPath_ keeps its initial
    // value until GetPanTilt sees an echo.
    panLimits_ = QueryControl(V4L2_CID_PAN_ABSOLUTE);
    tiltLimits_ = QueryControl(V4L2_CID_TILT_ABSOLUTE);
    if (panLimits_ && tiltLimits_) {
        if (QueryPanTiltVolatile())
            readPath_ = ReadPath::Device;
        else if (KnownCached(node_))
            readPath_ = ReadPath::Cache;  // found out by an earlier open in this process
    }
    // Seeds current_ from the driver, so CurrentFormat has an answer before any SelectFormat.
    ReadCurrentFormat();
}

// A driver that marks pan/tilt volatile reads it from the device. Without the mark the
// answer is open: uvcvideo of Linux 6.1 does not set it even for an auto-update control,
// whose reads do reach the device.
bool V4l2Camera::QueryPanTiltVolatile() const
{
    v4l2_query_ext_ctrl query{};
    query.id = V4L2_CID_PAN_ABSOLUTE;
    // A failed query counts as not volatile.
    return io_->Ioctl(fd_, VIDIOC_QUERY_EXT_CTRL, &query) == 0 && (query.flags & V4L2_CTRL_FLAG_VOLATILE) != 0;
}

// A read request (pan 0, tilt the code) answered with exactly itself is the driver's
// copy of the write: the device never saw the read, and never will.
bool V4l2Camera::AnsweredFromCache(int32_t pan, int32_t tilt)
{
    // A node known to read from the device is trusted without comparing.
    if (readPath_ == ReadPath::Device)
        return false;
    std::lock_guard<std::mutex> lock(writeLock_);
    // Only an earlier write with pan 0 and a nonzero tilt can be recognised: after PutPanTilt(0,
    // 5), a read of 0, 5 counts as cached, while a read of 0, 7 is the device's answer.
    return lastPan_ == 0 && lastTilt_ != 0 && pan == 0 && tilt == lastTilt_;
}

void V4l2Camera::MarkCached()
{
    // Later GetPanTilt calls on this object fail at once, and the node set makes a camera reopened
    // on the same node start out as Cache.
    readPath_ = ReadPath::Cache;
    {
        std::lock_guard<std::mutex> lock(g_cachedLock);
        g_cachedNodes.insert(node_);
    }
    if (FirstTime(node_, "cached"))
        WriteLog("V4l2Camera: %s answers pan/tilt reads from the driver's cache (the device does not report "
                 "auto-update), so the private channel can not be read",
                 node_.c_str());
}

V4l2Camera::~V4l2Camera()
{
    // Stopping first means the stream thread no longer uses fd_ when it is closed.
    StopStreaming();
    io_->Close(fd_);
}

std::optional<v4l2_queryctrl> V4l2Camera::QueryControl(uint32_t id) const
{
    v4l2_queryctrl query{};
    query.id = id;
    // A disabled control is treated like a missing one.
    if (io_->Ioctl(fd_, VIDIOC_QUERYCTRL, &query) < 0 || (query.flags & V4L2_CTRL_FLAG_DISABLED))
        return std::nullopt;
    return query;
}

void V4l2Camera::ReadCurrentFormat()
{
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // On failure current_ keeps its previous value.
    if (io_->Ioctl(fd_, VIDIOC_G_FMT, &format) < 0)
        return;
    std::lock_guard<std::mutex> lock(formatLock_);
    current_ = CameraFormat{int32_t(format.fmt.pix.width), int32_t(format.fmt.pix.height),
                            SubtypeOf(format.fmt.pix.pixelformat)};
}

std::vector<CameraFormat> V4l2Camera::Formats()
{
    std::vector<OfferedFormat> offered;
    // Enumeration ends at the first index the driver refuses, which is how V4L2 marks the end of
    // the list.
    for (uint32_t index = 0;; ++index) {
        v4l2_fmtdesc description{};
        description.index = index;
        description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (io_->Ioctl(fd_, VIDIOC_ENUM_FMT, &description) < 0)
            break;
        const uint32_t subtype = SubtypeOf(description.pixelformat);
        // Pixel formats with no library subtype are skipped together with all their sizes.
        if (subtype != 0)
            AddSizes(description.pixelformat, subtype, offered);
    }
    // Runs after all native entries, so converted YUYV entries come last, and only when no native
    // RGB exists.
    AddConvertedYuyv(offered);
    std::vector<CameraFormat> formats;
    for (const OfferedFormat& entry : offered)
        formats.push_back(entry.format);
    std::lock_guard<std::mutex> lock(formatLock_);
    // Cached for SelectFormat, which accepts only entries of the latest list; a SelectFormat
    // before any Formats finds nothing and fails.
    offered_ = std::move(offered);
    return formats;
}

// A plain camera is driven in RGB24; one that offers no RGB at all is driven in YUYV,
// converted, at each of its YUYV sizes.
void V4l2Camera::AddConvertedYuyv(std::vector<OfferedFormat>& offered)
{
    const auto isRgb = [](const OfferedFormat& entry) { return entry.format.subtype == kSubtypeRGB24; };
    if (std::any_of(offered.begin(), offered.end(), isRgb))
        return;
    std::vector<OfferedFormat> converted;
    // Each converted entry keeps YUYV for the device but advertises RGB24, e.g. YUYV 640x480 adds
    // RGB24 640x480 converted from Yuyv.
    for (const OfferedFormat& entry : offered)
        if (entry.pixelFormat == V4L2_PIX_FMT_YUYV)
            converted.push_back({{entry.format.width, entry.format.height, kSubtypeRGB24}, V4L2_PIX_FMT_YUYV,
                                 V4l2FrameConverter::Source::Yuyv});
    offered.insert(offered.end(), converted.begin(), converted.end());
}

void V4l2Camera::AddSizes(uint32_t pixelFormat, uint32_t subtype, std::vector<OfferedFormat>& offered)
{
    for (uint32_t index = 0;; ++index) {
        v4l2_frmsizeenum size{};
        size.index = index;
        size.pixel_format = pixelFormat;
        if (io_->Ioctl(fd_, VIDIOC_ENUM_FRAMESIZES, &size) < 0)
            return;
        // Discrete sizes continue the loop; a stepwise or continuous answer ends it, because such
        // a driver describes all its sizes at index 0.
        if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
            offered.push_back({{int32_t(size.discrete.width), int32_t(size.discrete.height), subtype}, pixelFormat,
                               ConversionOf(pixelFormat)});
            continue;
        }
        // Stepwise or continuous: the two ends are the sizes worth offering.
        offered.push_back({{int32_t(size.stepwise.min_width), int32_t(size.stepwise.min_height), subtype}, pixelFormat,
                           ConversionOf(pixelFormat)});
        offered.push_back({{int32_t(size.stepwise.max_width), int32_t(size.stepwise.max_height), subtype}, pixelFormat,
                           ConversionOf(pixelFormat)});
        return;
    }
}

HRESULT V4l2Camera::SelectFormat(const CameraFormat& wanted)
{
    std::optional<OfferedFormat> chosen;
    {
        std::lock_guard<std::mutex> lock(formatLock_);
        // The match is exact on size and subtype, and the first matching entry of the cached list
        // wins.
        for (const OfferedFormat& entry : offered_)
            if (entry.format.subtype == wanted.subtype && entry.format.width == wanted.width &&
                entry.format.height == wanted.height) {
                chosen = entry;
                break;
            }
    }
    if (!chosen)
        return E_FAIL;
    const uint32_t pixelFormat = chosen->pixelFormat;
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // The device's own pixel format is requested, not the advertised subtype, so a converted RGB24
    // entry asks for YUYV.
    format.fmt.pix.width = uint32_t(wanted.width);
    format.fmt.pix.height = uint32_t(wanted.height);
    format.fmt.pix.pixelformat = pixelFormat;
    format.fmt.pix.field = V4L2_FIELD_ANY;
    const int result = io_->Ioctl(fd_, VIDIOC_S_FMT, &format);
    if (result < 0) {
        WriteLog("V4l2Camera::SelectFormat(): VIDIOC_S_FMT failed (%s)", std::strerror(-result));
        return FromErrno(result);
    }
    std::lock_guard<std::mutex> lock(formatLock_);
    // S_FMT may adjust the request; if the driver switched pixel format, conversion is dropped and
    // the subtype comes from what it chose.
    const bool kept = format.fmt.pix.pixelformat == pixelFormat;
    current_ = CameraFormat{int32_t(format.fmt.pix.width), int32_t(format.fmt.pix.height),
                            kept ? chosen->format.subtype : SubtypeOf(format.fmt.pix.pixelformat)};
    convert_ = kept ? chosen->convert : std::nullopt;
    // The new format stays in effect even when E_FAIL is returned, so CurrentFormat reports what
    // the device really streams.
    if (current_.width != wanted.width || current_.height != wanted.height || current_.subtype != wanted.subtype) {
        WriteLog("V4l2Camera::SelectFormat(): the device chose %dx%d instead of %dx%d", current_.width,
                 current_.height, wanted.width, wanted.height);
        return E_FAIL;
    }
    return S_OK;
}

CameraFormat V4l2Camera::CurrentFormat() const
{
    std::lock_guard<std::mutex> lock(formatLock_);
    return current_;
}

HRESULT V4l2Camera::MapBuffers()
{
    v4l2_requestbuffers request{};
    // The driver may grant fewer buffers than asked; zero granted is reported as out of memory.
    request.count = kBufferCount;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    int result = io_->Ioctl(fd_, VIDIOC_REQBUFS, &request);
    if (result < 0 || request.count == 0) {
        WriteLog("V4l2Camera::StartStreaming(): VIDIOC_REQBUFS failed (%s)", std::strerror(result < 0 ? -result : ENOMEM));
        return result < 0 ? FromErrno(result) : E_OUTOFMEMORY;
    }
    for (uint32_t index = 0; index < request.count; ++index) {
        v4l2_buffer buffer{};
        buffer.index = index;
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        if ((result = io_->Ioctl(fd_, VIDIOC_QUERYBUF, &buffer)) < 0)
            return FromErrno(result);
        void* address = io_->Map(fd_, buffer.length, off_t(buffer.m.offset));
        if (!address)
            return E_OUTOFMEMORY;
        // Recorded before QBUF, so a QBUF failure still leaves the mapping for ReleaseBuffers to
        // unmap.
        buffers_.push_back(Buffer{address, buffer.length});
        if ((result = io_->Ioctl(fd_, VIDIOC_QBUF, &buffer)) < 0)
            return FromErrno(result);
    }
    return S_OK;
}

void V4l2Camera::ReleaseBuffers()
{
    for (const Buffer& buffer : buffers_)
        io_->Unmap(buffer.address, buffer.length);
    // REQBUFS with count 0 frees the driver's buffers; it is skipped when nothing was mapped.
    if (!buffers_.empty()) {
        v4l2_requestbuffers request{};
        request.count = 0;
        request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        request.memory = V4L2_MEMORY_MMAP;
        io_->Ioctl(fd_, VIDIOC_REQBUFS, &request);
    }
    buffers_.clear();
}

HRESULT V4l2Camera::StartStreaming(FrameSink sink)
{
    std::lock_guard<std::mutex> lock(streamLock_);
    // Refused while a stream thread has not been joined, and for an empty sink.
    if (streamThread_.joinable() || !sink)
        return E_FAIL;
    HRESULT hr = MapBuffers();
    if (hr != S_OK) {
        ReleaseBuffers();
        return hr;
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    const int result = io_->Ioctl(fd_, VIDIOC_STREAMON, &type);
    if (result < 0) {
        ReleaseBuffers();
        // uvcvideo cannot reserve the isochronous bandwidth for the chosen size.
        if (result == -ENOSPC || result == -EIO || result == -ENOMEM) {
            WriteLog("V4l2Camera::StartStreaming(): no USB bandwidth (%s)", std::strerror(-result));
            return LENSCORE_E_NO_BANDWIDTH;
        }
        WriteLog("V4l2Camera::StartStreaming(): VIDIOC_STREAMON failed (%s)", std::strerror(-result));
        return FromErrno(result);
    }
    // State is reset before the thread starts, so the loop sees streaming_ set and a fresh drop
    // count.
    lost_ = false;
    streaming_ = true;
    nextSequence_.reset();
    dropsLogged_ = 0;
    streamThread_ = std::thread(&V4l2Camera::StreamLoop, this, std::move(sink));
    return S_OK;
}

void V4l2Camera::StopStreaming()
{
    std::lock_guard<std::mutex> lock(streamLock_);
    if (!streamThread_.joinable())
        return;
    streaming_ = false;
    if (streamThread_.get_id() == std::this_thread::get_id()) {
        // Called from inside the sink: the loop ends after this frame; the next stop joins it.
        return;
    }
    // The join comes before STREAMOFF and unmapping, so the loop never dequeues into or reads a
    // released buffer.
    streamThread_.join();
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    io_->Ioctl(fd_, VIDIOC_STREAMOFF, &type);
    ReleaseBuffers();
}

void V4l2Camera::StreamLoop(FrameSink sink)
{
    int error = 0;
    while (streaming_ && error == 0) {
        const int ready = io_->Poll(fd_, kPollMs);
        // A ready node delivers one frame; a timeout gives 0 and loops, and a poll error ends the
        // loop with its errno.
        error = ready > 0 ? DeliverOne(sink) : std::min(ready, 0);
    }
    // Loss is reported only while streaming_ is still set, so an error that ends a requested stop
    // stays silent.
    if (error != 0 && streaming_)
        ReportLoss(error);
}

// Any failure of a running stream leaves a graph that would wait for frames forever:
// the device counts as lost, whether or not udev reports a removal.
void V4l2Camera::ReportLoss(int negativeErrno)
{
    lost_ = true;
    WriteLog("V4l2Camera: %s stopped delivering frames (%s); the device counts as lost", node_.c_str(),
             std::strerror(-negativeErrno));
    HotplugListener listener;
    {
        std::lock_guard<std::mutex> lock(g_listenerLock);
        listener = g_lossListener;
    }
    if (listener)
        listener(path_, false);
}

int V4l2Camera::DeliverOne(const FrameSink& sink)
{
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    const int result = io_->Ioctl(fd_, VIDIOC_DQBUF, &buffer);
    // Nothing ready yet is not an error; the loop polls again.
    if (result == -EAGAIN || result == -EINTR)
        return 0;
    if (result < 0)
        return result;
    // An index outside the mapped set has no buffer to read, so it ends the stream as an I/O
    // error.
    if (buffer.index >= buffers_.size())
        return -EIO;
    // bytesused is capped at the mapping's length before delivery.
    const Buffer& mapped = buffers_[buffer.index];
    NoteSequence(buffer.sequence);
    // Frames the driver marks as damaged in transfer are not worth converting.
    if (!(buffer.flags & V4L2_BUF_FLAG_ERROR) && buffer.bytesused > 0 && streaming_)
        Deliver(sink, static_cast<const uint8_t*>(mapped.address), std::min<size_t>(buffer.bytesused, mapped.length));
    // The buffer is requeued even when its frame was skipped; a requeue failure ends the stream.
    return io_->Ioctl(fd_, VIDIOC_QBUF, &buffer);
}

// uvcvideo counts every frame the device sends, also those it drops for want of a queued
// buffer, so a gap in the count is frames the device sent and nobody will ever see.
void V4l2Camera::NoteSequence(uint32_t sequence)
{
    // The first frame only seeds the expectation; expecting 41 and getting 44 logs 3 dropped
    // frames, and at most kLoggedDrops gaps are logged per stream.
    if (nextSequence_ && sequence != *nextSequence_ && dropsLogged_ < kLoggedDrops) {
        ++dropsLogged_;
        WriteLog("V4l2Camera: the driver dropped %u frames of %s before frame %u: every buffer was waiting to be "
                 "taken%s",
                 sequence - *nextSequence_, node_.c_str(), sequence,
                 dropsLogged_ == kLoggedDrops ? " (further drops of this stream are not logged)" : "");
    }
    nextSequence_ = sequence + 1;
}

void V4l2Camera::Deliver(const FrameSink& sink, const uint8_t* data, size_t length)
{
    std::optional<V4l2FrameConverter::Source> convert;
    CameraFormat format;
    {
        // Copied under the lock, so a SelectFormat on another thread cannot change the conversion
        // in the middle of a frame.
        std::lock_guard<std::mutex> lock(formatLock_);
        convert = convert_;
        format = current_;
    }
    if (!convert) {
        sink(data, length);
        return;
    }
    // Converted output goes into the member buffer; a frame the converter rejects is not
    // delivered.
    if (V4l2FrameConverter::ToBottomUpBgr(*convert, data, length, format.width, format.height, converted_))
        sink(converted_.data(), converted_.size());
}

bool V4l2Camera::HasCameraTerminal() const { return panLimits_.has_value() && tiltLimits_.has_value(); }

HRESULT V4l2Camera::PutRoll(int32_t, int32_t)
{
    // uvcvideo maps no V4L2 control onto the camera terminal's roll.
    return E_FAIL;
}

void V4l2Camera::CheckPanTiltLimit(const char* name, const std::optional<v4l2_queryctrl>& limits, int32_t value) const
{
    if (!limits)
        return;
    const int64_t minimum = limits->minimum;
    const int64_t maximum = limits->maximum;
    const int64_t step = limits->step;
    // 64-bit bounds keep value minus minimum from overflowing; minimum -36000, step 3600 and value
    // 1800 leave remainder 1800 and log a rounding warning, though the value is still sent
    // unchanged.
    if (value < minimum || value > maximum)
        WriteLog("V4l2Camera::PutPanTilt(): %s %d lies outside %lld..%lld; the driver will clamp it", name, value,
                 static_cast<long long>(minimum), static_cast<long long>(maximum));
    else if (step > 1 && (int64_t(value) - minimum) % step != 0)
        WriteLog("V4l2Camera::PutPanTilt(): %s %d is off the step %lld; the driver will round it", name, value,
                 static_cast<long long>(step));
}

HRESULT V4l2Camera::PutPanTilt(int32_t pan, int32_t tilt, int32_t)
{
    CheckPanTiltLimit("pan", panLimits_, pan);
    CheckPanTiltLimit("tilt", tiltLimits_, tilt);
    {
        // Stored before the write so AnsweredFromCache can compare later reads, and stored even if
        // the write fails.
        std::lock_guard<std::mutex> lock(writeLock_);
        lastPan_ = pan;
        lastTilt_ = tilt;
    }
    // The flags are ignored; pan and tilt go out together in one request.
    return FromErrno(PanTiltRequest(*io_, fd_, VIDIOC_S_EXT_CTRLS, pan, tilt));
}

HRESULT V4l2Camera::GetPanTilt(int32_t* pan, int32_t* tilt, int32_t* flags)
{
    // Once marked as cached, reads fail without touching the device.
    if (readPath_ == ReadPath::Cache)
        return E_FAIL;
    int32_t panValue = 0;
    int32_t tiltValue = 0;
    const int result = PanTiltRequest(*io_, fd_, VIDIOC_G_EXT_CTRLS, panValue, tiltValue);
    if (result < 0)
        return FromErrno(result);
    if (AnsweredFromCache(panValue, tiltValue)) {
        MarkCached();
        return E_FAIL;
    }
    if (pan)
        *pan = panValue;
    if (tilt)
        *tilt = tiltValue;
    // Reports manual whatever the device's state.
    if (flags)
        *flags = kFlagsManual;
    return S_OK;
}

HRESULT V4l2Camera::GetRangeTilt(CameraRange* range)
{
    if (!range)
        return E_POINTER;
    if (!tiltLimits_)
        return E_FAIL;
    *range = RangeOf(*tiltLimits_, kFlagsManual);
    return S_OK;
}

HRESULT V4l2Camera::SetAutoMode(int index, bool automatic)
{
    const StandardControl* control = StandardAt(index);
    // A property without an automatic control accepts a request for manual mode as done and
    // refuses automatic.
    if (!control || control->automatic == 0)
        return automatic ? E_FAIL : S_OK;
    v4l2_control mode{};
    mode.id = control->automatic;
    // Exposure's auto control is a menu, so aperture priority stands for automatic; the focus and
    // gain auto controls are booleans.
    if (control->automatic == V4L2_CID_EXPOSURE_AUTO)
        mode.value = automatic ? V4L2_EXPOSURE_APERTURE_PRIORITY : V4L2_EXPOSURE_MANUAL;
    else
        mode.value = automatic ? 1 : 0;
    return FromErrno(io_->Ioctl(fd_, VIDIOC_S_CTRL, &mode));
}

HRESULT V4l2Camera::SetProperty(int index, int32_t value, int32_t flags)
{
    const StandardControl* control = StandardAt(index);
    // The value control must exist and be enabled before any write.
    if (!control || !QueryControl(control->value))
        return E_FAIL;
    if (flags & kFlagsAuto)
        return SetAutoMode(index, true);
    // A manual value is refused by the driver while the automatic mode is on; a
    // device without that mode answers with an error we can ignore.
    SetAutoMode(index, false);
    v4l2_control set{};
    set.id = control->value;
    set.value = value;
    return FromErrno(io_->Ioctl(fd_, VIDIOC_S_CTRL, &set));
}

HRESULT V4l2Camera::GetProperty(int index, int32_t* value, int32_t* flags)
{
    const StandardControl* control = StandardAt(index);
    if (!control)
        return E_FAIL;
    v4l2_control get{};
    get.id = control->value;
    // Only the value control is read, so flags say manual even while the automatic mode is on.
    const int result = io_->Ioctl(fd_, VIDIOC_G_CTRL, &get);
    if (result < 0)
        return FromErrno(result);
    if (value)
        *value = get.value;
    if (flags)
        *flags = kFlagsManual;
    return S_OK;
}

HRESULT V4l2Camera::GetPropertyRange(int index, CameraRange* range)
{
    if (!range)
        return E_POINTER;
    const StandardControl* control = StandardAt(index);
    if (!control)
        return E_FAIL;
    const auto query = QueryControl(control->value);
    if (!query)
        return E_FAIL;
    // Automatic is offered only when the auto control itself is present and enabled: exposure with
    // exposure-auto gets both flags, zoom gets only manual.
    const bool hasAuto = control->automatic != 0 && QueryControl(control->automatic).has_value();
    *range = RangeOf(*query, hasAuto ? kFlagsAuto | kFlagsManual : kFlagsManual);
    return S_OK;
}
