// A scripted video node behind the V4l2Io seam: formats, controls with the driver's
// clamping, memory-mapped buffers fed from a frame queue, bandwidth failure at
// stream-on and unplugging (every call then fails with ENODEV). Frames carry the driver's
// sequence count; with dropsWithoutBuffer a frame that finds no queued buffer is dropped
// and counted, as uvcvideo does, instead of waiting for one.
#pragma once

#include "V4l2Io.h"

#include <linux/videodev2.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class FakeV4l2Node : public V4l2Io {
public:
    struct Format {
        uint32_t pixelFormat;
        std::vector<std::pair<uint32_t, uint32_t>> sizes;
    };

    static constexpr size_t kBufferBytes = 1 << 16;

    // Script (set before the camera is opened).
    std::map<std::string, uint32_t> nodeCaps;  // node path -> device capabilities
    std::string card = "Film Digitizer";
    std::vector<Format> formats;
    std::map<uint32_t, v4l2_queryctrl> controls;
    int streamOnErrno = 0;
    std::map<std::string, int> openErrno;  // node path -> errno of open
    int queryExtErrno = 0;                 // VIDIOC_QUERY_EXT_CTRL fails with it (an old driver)
    std::map<uint32_t, uint32_t> extFlags; // control -> flags VIDIOC_QUERY_EXT_CTRL reports
    bool dropsWithoutBuffer = false;

    void AddControl(uint32_t id, int32_t minimum, int32_t maximum, int32_t step, int32_t value);
    void PushFrame(std::vector<uint8_t> frame);
    void Unplug();
    // The running stream fails with this errno from now on (a USB error); other calls work.
    void FailStream(int error);

    // Observations.
    int32_t Value(uint32_t id);
    int ExtSetCalls();
    int ExtGetCalls();
    std::vector<std::pair<uint32_t, int32_t>> ControlWrites();  // in order, S_CTRL and S_EXT_CTRLS
    size_t MappedBuffers();
    bool Streaming();

    int Open(const std::string& path) override;
    void Close(int fd) override;
    int Ioctl(int fd, unsigned long request, void* arg) override;
    void* Map(int fd, size_t length, off_t offset) override;
    void Unmap(void* address, size_t length) override;
    int Poll(int fd, int timeoutMs) override;

private:
    int IoctlLocked(int fd, unsigned long request, void* arg);
    int QueryCap(int fd, v4l2_capability& caps);
    int EnumFormat(v4l2_fmtdesc& description);
    int EnumSize(v4l2_frmsizeenum& size);
    int SetFormat(v4l2_format& format);
    int SetControl(uint32_t id, int32_t value);
    int ExtControls(v4l2_ext_controls& controls, bool set);
    int RequestBuffers(v4l2_requestbuffers& request);
    int Dequeue(v4l2_buffer& buffer);
    bool FrameReady() const;
    void Fill(uint32_t index, const std::vector<uint8_t>& frame);

    std::mutex lock_;
    std::condition_variable changed_;
    std::map<int, std::string> open_;
    int nextFd_ = 100;
    bool unplugged_ = false;
    int streamErrno_ = 0;
    v4l2_pix_format current_{};
    std::map<uint32_t, int32_t> values_;
    int extSets_ = 0;
    int extGets_ = 0;
    std::vector<std::pair<uint32_t, int32_t>> writes_;
    std::vector<std::vector<uint8_t>> buffers_;
    std::deque<uint32_t> queued_;
    size_t mapped_ = 0;
    bool streaming_ = false;
    std::deque<std::vector<uint8_t>> frames_;
    struct Filled {
        uint32_t index, bytes, sequence;
    };
    std::deque<Filled> filled_;  // buffers the driver filled, in order
    uint32_t sequence_ = 0;      // the next frame's count
};
