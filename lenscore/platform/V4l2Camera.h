// A real USB camera under the kernel's uvcvideo driver, through its /dev/videoN node:
// formats, memory-mapped streaming on a thread of its own, the standard controls and
// the camera terminal's pan/tilt that carries the digitizer's private commands.
// Every system call goes through V4l2Io.
#pragma once

#include "CameraDevice.h"
#include "V4l2FrameConverter.h"
#include "V4l2Io.h"

#include <linux/videodev2.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class V4l2Camera : public CameraDevice {
public:
    // Buffers queued to the driver while streaming. uvcvideo drops a frame that finds no
    // queued buffer, so they must cover the frames that arrive while the sink works on
    // one: at the capture cycle's pace, a second and more.
    static constexpr uint32_t kBufferCount = 8;
    // Frame drops logged per stream; further ones are only counted.
    static constexpr uint32_t kLoggedDrops = 20;
    // How long the streaming thread waits for a frame before it looks at the stop flag.
    static constexpr int kPollMs = 100;

    // Every streaming video-capture node of the system, in node order.
    static std::vector<std::unique_ptr<CameraDevice>> EnumerateAll();
    // The same over a given seam, sysfs tree and device folder (tests).
    static std::vector<std::unique_ptr<CameraDevice>> EnumerateAll(const std::shared_ptr<V4l2Io>& io,
                                                                   const std::string& sysfsRoot,
                                                                   const std::string& devRoot);

    // Opens one node; null when it cannot be opened or is no streaming video-capture
    // node (uvcvideo's metadata nodes, for instance).
    static std::unique_ptr<V4l2Camera> Open(const std::shared_ptr<V4l2Io>& io, const std::string& node,
                                            const std::wstring& devicePath);

    // Told when a streaming error (the device left, or a USB error) ends a stream, with
    // the camera's device path; called on the streaming thread.
    static void SetLossListener(HotplugListener listener);

    // "LNX:USB#VID_1234&PID_ABCD#<bus-port>#VIDEO<N>" from the sysfs entry of videoN,
    // upper case; "LNX:VIDEO<N>" for a node that is not on USB.
    static std::wstring DevicePathFromSysfs(const std::string& sysfsRoot, const std::string& nodeName);

    ~V4l2Camera() override;

    std::wstring FriendlyName() const override { return name_; }
    std::wstring DevicePath() const override { return path_; }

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
    bool PanTiltReadsReachDevice() const override { return readPath_ != ReadPath::Cache; }

    HRESULT SetProperty(int index, int32_t value, int32_t flags) override;
    HRESULT GetProperty(int index, int32_t* value, int32_t* flags) override;
    HRESULT GetPropertyRange(int index, CameraRange* range) override;

    V4l2Camera(const V4l2Camera&) = delete;
    V4l2Camera& operator=(const V4l2Camera&) = delete;

private:
    struct Buffer {
        void* address = nullptr;
        size_t length = 0;
    };
    struct OfferedFormat {
        CameraFormat format;
        uint32_t pixelFormat;
        // Set when frames are converted to bottom-up BGR for the library's RGB24 grabber.
        std::optional<V4l2FrameConverter::Source> convert;
    };

    V4l2Camera(std::shared_ptr<V4l2Io> io, int fd, std::string node, std::wstring name, std::wstring path);

    std::optional<v4l2_queryctrl> QueryControl(uint32_t id) const;
    void ReadCurrentFormat();
    void AddSizes(uint32_t pixelFormat, uint32_t subtype, std::vector<OfferedFormat>& offered);
    static void AddConvertedYuyv(std::vector<OfferedFormat>& offered);
    HRESULT MapBuffers();
    void ReleaseBuffers();
    void StreamLoop(FrameSink sink);
    int DeliverOne(const FrameSink& sink);
    void Deliver(const FrameSink& sink, const uint8_t* data, size_t length);
    void NoteSequence(uint32_t sequence);
    void ReportLoss(int negativeErrno);
    bool QueryPanTiltVolatile() const;
    bool AnsweredFromCache(int32_t pan, int32_t tilt);
    void MarkCached();
    void CheckPanTiltLimit(const char* name, const std::optional<v4l2_queryctrl>& limits, int32_t value) const;
    HRESULT SetAutoMode(int index, bool automatic);

    const std::shared_ptr<V4l2Io> io_;
    const int fd_;
    const std::string node_;
    const std::wstring name_;
    const std::wstring path_;
    std::optional<v4l2_queryctrl> panLimits_;   // read once when opened, as the driver does
    std::optional<v4l2_queryctrl> tiltLimits_;
    // Where pan/tilt reads are answered: known from the driver's volatile flag, or from a
    // read request that came back as the driver's copy of itself.
    enum class ReadPath { Device, Cache, Unknown };
    std::atomic<ReadPath> readPath_{ReadPath::Unknown};
    std::mutex writeLock_;
    int32_t lastPan_ = 0, lastTilt_ = 0;  // the last pan/tilt written, under writeLock_

    mutable std::mutex formatLock_;  // guards offered_ and current_
    std::vector<OfferedFormat> offered_;
    CameraFormat current_{0, 0, 0};
    std::optional<V4l2FrameConverter::Source> convert_;
    std::vector<uint8_t> converted_;  // streaming thread only
    // The driver's frame count of the next frame, and the drops logged (streaming thread only).
    std::optional<uint32_t> nextSequence_;
    uint32_t dropsLogged_ = 0;

    std::mutex streamLock_;  // serialises start and stop
    std::vector<Buffer> buffers_;
    std::thread streamThread_;
    std::atomic<bool> streaming_{false};
    std::atomic<bool> lost_{false};
};
