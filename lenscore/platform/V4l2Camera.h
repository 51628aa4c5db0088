// A real USB camera under the kernel's uvcvideo driver, through its /dev/videoN node:
// formats, memory-mapped streaming on a thread of its own, the standard controls and
// the camera terminal's pan/tilt that carries the digitizer's private commands.
// Every system call goes through V4l2Io.
#pragma once

#include "CameraDevice.h"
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
    // Buffers queued to the driver while streaming.
    static constexpr uint32_t kBufferCount = 4;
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
    };

    V4l2Camera(std::shared_ptr<V4l2Io> io, int fd, std::string node, std::wstring name, std::wstring path);

    std::optional<v4l2_queryctrl> QueryControl(uint32_t id) const;
    void ReadCurrentFormat();
    void AddSizes(uint32_t pixelFormat, uint32_t subtype, std::vector<OfferedFormat>& offered);
    HRESULT MapBuffers();
    void ReleaseBuffers();
    void StreamLoop(FrameSink sink);
    bool DeliverOne(const FrameSink& sink);
    void CheckPanTiltLimit(const char* name, const std::optional<v4l2_queryctrl>& limits, int32_t value) const;
    HRESULT SetAutoMode(int index, bool automatic);

    const std::shared_ptr<V4l2Io> io_;
    const int fd_;
    const std::string node_;
    const std::wstring name_;
    const std::wstring path_;
    std::optional<v4l2_queryctrl> panLimits_;   // read once when opened, as the driver does
    std::optional<v4l2_queryctrl> tiltLimits_;

    mutable std::mutex formatLock_;  // guards offered_ and current_
    std::vector<OfferedFormat> offered_;
    CameraFormat current_{0, 0, 0};

    std::mutex streamLock_;  // serialises start and stop
    std::vector<Buffer> buffers_;
    std::thread streamThread_;
    std::atomic<bool> streaming_{false};
    std::atomic<bool> lost_{false};
};
