/*
 * Drives V4l2Camera against FakeV4l2Node and a temporary device tree built under the temp
 * directory. Covered: enumeration, format listing and selection, controls, streaming, loss
 * reporting, drop counting and the text the library logs. The fixture builds a fresh tree and node
 * per test. Tests that loop over cases call TearDown and SetUp themselves so each case starts
 * clean. Log checks go through LoggedDuring, which points the library's log at a file for the
 * length of an action and reads it back. Streaming tests push frames into the fake and wait for
 * them through FrameCollector::WaitFor.
 */
#include "FakeV4l2Node.h"
#include "FrameCollector.h"
#include "LenscoreLog.h"
#include "V4l2Camera.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>

namespace {

namespace fs = std::filesystem;

// Capture plus streaming I/O; the metadata node gets V4L2_CAP_META_CAPTURE instead and is expected
// to be left out of enumeration.
constexpr uint32_t kCaptureCaps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;

// Devices the camera reports lost, for as long as it lives.
class LossRecorder {
public:
    LossRecorder()
    {
        // The listener is a single process-wide slot set through a static call, so one recorder at
        // a time can use it. Only departures (arrived false) are recorded, but every call wakes
        // waiters.
        V4l2Camera::SetLossListener([this](const std::wstring& path, bool arrived) {
            std::lock_guard<std::mutex> lock(lock_);
            if (!arrived)
                paths_.push_back(path);
            changed_.notify_all();
        });
    }
    // Clears the slot so the library never calls into a destroyed recorder.
    ~LossRecorder() { V4l2Camera::SetLossListener(nullptr); }
    bool WaitForOne()
    {
        std::unique_lock<std::mutex> lock(lock_);
        // Bounded at 10 seconds so a missing report fails the test instead of hanging it.
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return !paths_.empty(); });
    }
    std::vector<std::wstring> Paths()
    {
        std::lock_guard<std::mutex> lock(lock_);
        return paths_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::wstring> paths_;
};

class V4l2CameraTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and test name keep concurrent runs and tests from sharing a tree.
        root = fs::temp_directory_path() / ("v4l2-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A digitizer on bus 1 port 2 with its capture node and uvcvideo's metadata node,
        // and a capture node that is not on USB.
        const fs::path usb = root / "devices" / "pci0000:00" / "usb1" / "1-2";
        // video0 and video1 both link to the interface directory 1-2:1.0 under the port directory
        // holding idVendor and idProduct. The expected path LNX:USB#VID_2861&PID_00AB#1-2#VIDEO0
        // carries these values, the port name and the node name. video10 links to a platform
        // device and gets the plain path LNX:VIDEO10.
        fs::create_directories(usb / "1-2:1.0");
        std::ofstream(usb / "idVendor") << "2861\n";
        std::ofstream(usb / "idProduct") << "00ab\n";
        fs::create_directories(root / "devices" / "platform" / "vivid.0");
        const fs::path classDir = root / "class" / "video4linux";
        for (const char* node : {"video0", "video1", "video10"})
            fs::create_directories(classDir / node);
        fs::create_directory_symlink(usb / "1-2:1.0", classDir / "video0" / "device");
        fs::create_directory_symlink(usb / "1-2:1.0", classDir / "video1" / "device");
        fs::create_directory_symlink(root / "devices" / "platform" / "vivid.0", classDir / "video10" / "device");

        node = std::make_shared<FakeV4l2Node>();
        node->nodeCaps["/dev/video0"] = kCaptureCaps;
        node->nodeCaps["/dev/video1"] = V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING;
        node->nodeCaps["/dev/video10"] = kCaptureCaps;
        // H264 is offered so the listing can be shown to omit it. MJPG lists its sizes largest
        // first to show the device's order is kept.
        node->formats = {{V4L2_PIX_FMT_UYVY, {{640, 480}, {2176, 1944}}},
                         {V4L2_PIX_FMT_H264, {{640, 480}}},
                         {V4L2_PIX_FMT_MJPEG, {{2176, 1944}, {640, 480}}}};
        node->AddControl(V4L2_CID_PAN_ABSOLUTE, -65536, 65535, 1, 0);
        node->AddControl(V4L2_CID_TILT_ABSOLUTE, 0, 65535, 1, 0);
        // Exposure starts in aperture priority so a manual exposure write must first switch the
        // mode.
        node->AddControl(V4L2_CID_EXPOSURE_AUTO, 0, 3, 1, V4L2_EXPOSURE_APERTURE_PRIORITY);
        node->AddControl(V4L2_CID_EXPOSURE_ABSOLUTE, 1, 5000, 1, 100);
        node->AddControl(V4L2_CID_GAIN, 0, 255, 1, 32);
    }
    void TearDown() override
    {
        // The camera is released before the tree and node are replaced, which lets the looping
        // tests call TearDown and SetUp mid-test.
        camera.reset();
        fs::remove_all(root);
    }

    void OpenDigitizer()
    {
        // Opens the capture node directly with its expected device path, without enumeration.
        camera = V4l2Camera::Open(node, "/dev/video0", L"LNX:USB#VID_2861&PID_00AB#1-2#VIDEO0");
        ASSERT_NE(camera, nullptr);
    }

    // What the library logged while the action ran.
    std::string LoggedDuring(const std::function<void()>& action)
    {
        const fs::path log = root / "camera.log";
        // Removing the old file leaves only this action's output, and the default log file is
        // restored afterwards.
        fs::remove(log);
        EXPECT_TRUE(SetLogFilePath(log.wstring().c_str()));
        action();
        SetLogFilePath(L"Lenscore.log");
        std::ifstream in(log, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string text;  // UTF-16LE to ASCII
        // Starting at byte 2 skips the first two bytes. Each even byte is the low half of a
        // UTF-16LE unit, which is the whole character for ASCII, so bytes 'a',0 become 'a'.
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            text.push_back(bytes[i]);
        return text;
    }

    fs::path root;
    std::shared_ptr<FakeV4l2Node> node;
    std::unique_ptr<V4l2Camera> camera;
};

TEST_F(V4l2CameraTest, EnumeratesCaptureNodesWithTheirUsbPath)
{
    // Three class nodes exist. video1 is dropped for its metadata caps, and the results follow
    // node order with the friendly name taken from card.
    auto cameras = V4l2Camera::EnumerateAll(node, root.string(), "/dev");
    ASSERT_EQ(cameras.size(), 2u);  // the metadata node is left out
    EXPECT_EQ(cameras[0]->DevicePath(), L"LNX:USB#VID_2861&PID_00AB#1-2#VIDEO0");
    EXPECT_EQ(cameras[0]->FriendlyName(), L"Film Digitizer");
    EXPECT_EQ(cameras[1]->DevicePath(), L"LNX:VIDEO10");
}

TEST_F(V4l2CameraTest, FormatsInDeviceOrderWithoutUnknownSubtypes)
{
    OpenDigitizer();
    const std::vector<CameraFormat> formats = camera->Formats();
    const std::vector<std::tuple<int32_t, int32_t, uint32_t>> expected = {
        {640, 480, kSubtypeUYVY}, {2176, 1944, kSubtypeUYVY}, {2176, 1944, kSubtypeMJPG}, {640, 480, kSubtypeMJPG}};
    ASSERT_EQ(formats.size(), expected.size());
    for (size_t i = 0; i < formats.size(); ++i)
        EXPECT_EQ(std::make_tuple(formats[i].width, formats[i].height, formats[i].subtype), expected[i]) << i;

    EXPECT_EQ(camera->SelectFormat(CameraFormat{2176, 1944, kSubtypeMJPG}), S_OK);
    const CameraFormat current = camera->CurrentFormat();
    EXPECT_EQ(current.width, 2176);
    EXPECT_EQ(current.subtype, kSubtypeMJPG);
    EXPECT_NE(camera->SelectFormat(CameraFormat{2176, 1944, kSubtypeYUY2}), S_OK);
    // The fake would accept 800x600 by substituting 640x480, so this checks that the camera does
    // not report that substitute as success.
    EXPECT_NE(camera->SelectFormat(CameraFormat{800, 600, kSubtypeUYVY}), S_OK);
}

TEST_F(V4l2CameraTest, PanTiltTravelTogetherInOneCall)
{
    OpenDigitizer();
    EXPECT_TRUE(camera->HasCameraTerminal());
    ASSERT_EQ(camera->PutPanTilt(0x0101, 0x1234, 2), S_OK);
    // One extended-control call carries both values; a failure here would mean pan and tilt were
    // written separately.
    EXPECT_EQ(node->ExtSetCalls(), 1);
    EXPECT_EQ(node->Value(V4L2_CID_PAN_ABSOLUTE), 0x0101);
    EXPECT_EQ(node->Value(V4L2_CID_TILT_ABSOLUTE), 0x1234);

    int32_t pan = 0, tilt = 0, flags = 0;
    ASSERT_EQ(camera->GetPanTilt(&pan, &tilt, &flags), S_OK);
    EXPECT_EQ(node->ExtGetCalls(), 1);
    EXPECT_EQ(pan, 0x0101);
    EXPECT_EQ(tilt, 0x1234);

    CameraRange range;
    ASSERT_EQ(camera->GetRangeTilt(&range), S_OK);
    EXPECT_EQ(range.minimum, 0);
    EXPECT_EQ(range.maximum, 65535);
    // No roll control is scripted, so roll is unavailable.
    EXPECT_EQ(camera->PutRoll(23, 2), E_FAIL);
}

TEST_F(V4l2CameraTest, ValuesTheDriverWouldChangeAreLogged)
{
    // Replaces tilt's limits with 0..36000 in steps of 3600. The fake stores 36000 for 70000 and 0
    // for 100, yet both calls still succeed; only the log flags them.
    node->AddControl(V4L2_CID_TILT_ABSOLUTE, 0, 36000, 3600, 0);
    const std::string text = LoggedDuring([&] {
        OpenDigitizer();
        EXPECT_EQ(camera->PutPanTilt(0, 70000, 2), S_OK);
        EXPECT_EQ(camera->PutPanTilt(0, 100, 2), S_OK);
    });
    EXPECT_NE(text.find("tilt 70000 lies outside 0..36000"), std::string::npos) << text;
    EXPECT_NE(text.find("tilt 100 is off the step 3600"), std::string::npos) << text;
}

TEST_F(V4l2CameraTest, StreamOnFailureForLackOfBandwidth)
{
    OpenDigitizer();
    struct Case {
        int error;
        bool bandwidth;
    };
    // ENOSPC, EIO and ENOMEM are all expected to become LENSCORE_E_NO_BANDWIDTH, while EINVAL
    // gives some other failure. After every attempt no buffer may stay mapped.
    for (const Case& c : {Case{ENOSPC, true}, Case{EIO, true}, Case{ENOMEM, true}, Case{EINVAL, false}}) {
        node->streamOnErrno = c.error;
        const HRESULT hr = camera->StartStreaming([](const uint8_t*, size_t) {});
        EXPECT_LT(hr, 0) << c.error;
        EXPECT_EQ(hr == LENSCORE_E_NO_BANDWIDTH, c.bandwidth) << c.error;
        EXPECT_EQ(node->MappedBuffers(), 0u) << c.error;
    }
}

TEST_F(V4l2CameraTest, StreamsFramesUntilStopped)
{
    OpenDigitizer();
    FrameCollector collector;
    ASSERT_EQ(camera->StartStreaming(collector.Sink()), S_OK);
    EXPECT_NE(camera->StartStreaming(collector.Sink()), S_OK);  // already running
    for (uint8_t i = 1; i <= 6; ++i)
        node->PushFrame(std::vector<uint8_t>(100 + i, i));
    ASSERT_TRUE(collector.WaitFor(6));
    camera->StopStreaming();
    EXPECT_FALSE(node->Streaming());
    EXPECT_EQ(node->MappedBuffers(), 0u);
    // Without drop emulation this frame waits in the fake across the stop, which is why the
    // restart below collects a seventh frame without another push.
    node->PushFrame(std::vector<uint8_t>(10, 99));
    const auto frames = collector.Frames();
    ASSERT_EQ(frames.size(), 6u);
    for (uint8_t i = 1; i <= 6; ++i)
        EXPECT_EQ(frames[i - 1], std::vector<uint8_t>(100 + i, i));
    // A second run on the same node works.
    ASSERT_EQ(camera->StartStreaming(collector.Sink()), S_OK);
    ASSERT_TRUE(collector.WaitFor(7));
    camera->StopStreaming();
}

TEST_F(V4l2CameraTest, UnplugMidStreamEndsTheStreamCleanly)
{
    OpenDigitizer();
    FrameCollector collector;
    ASSERT_EQ(camera->StartStreaming(collector.Sink()), S_OK);
    node->PushFrame(std::vector<uint8_t>(64, 1));
    ASSERT_TRUE(collector.WaitFor(1));
    node->Unplug();
    // After Unplug the fake's Poll reports ready and every ioctl answers ENODEV, so this frame is
    // never delivered and the count stays at 1.
    node->PushFrame(std::vector<uint8_t>(64, 2));
    camera->StopStreaming();
    EXPECT_EQ(collector.Frames().size(), 1u);
    int32_t pan = 0, tilt = 0;
    // Every control call and a new start fail once the node is gone.
    EXPECT_LT(camera->GetPanTilt(&pan, &tilt, nullptr), 0);
    EXPECT_LT(camera->PutPanTilt(1, 2, 2), 0);
    EXPECT_EQ(camera->StartStreaming(collector.Sink()) < 0, true);
}

TEST_F(V4l2CameraTest, StandardPropertiesGoToTheirControls)
{
    OpenDigitizer();
    ASSERT_EQ(camera->SetProperty(CameraPropertyExposure, 250, 2), S_OK);
    // Exactly two writes in order: the mode switch to manual, then the absolute value.
    const auto writes = node->ControlWrites();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0], std::make_pair(uint32_t(V4L2_CID_EXPOSURE_AUTO), int32_t(V4L2_EXPOSURE_MANUAL)));
    EXPECT_EQ(writes[1], std::make_pair(uint32_t(V4L2_CID_EXPOSURE_ABSOLUTE), 250));
    int32_t value = 0, flags = 0;
    ASSERT_EQ(camera->GetProperty(CameraPropertyExposure, &value, &flags), S_OK);
    EXPECT_EQ(value, 250);

    ASSERT_EQ(camera->SetProperty(CameraPropertyGain, 40, 2), S_OK);
    EXPECT_EQ(node->Value(V4L2_CID_GAIN), 40);
    CameraRange range;
    ASSERT_EQ(camera->GetPropertyRange(CameraPropertyGain, &range), S_OK);
    // The limit and default come from the scripted control, max 255 and default 32.
    EXPECT_EQ(range.maximum, 255);
    EXPECT_EQ(range.defaultValue, 32);

    // The digitizer has no zoom, focus or iris.
    for (int index : {int(CameraPropertyZoom), int(CameraPropertyFocus), int(CameraPropertyIris), 7}) {
        EXPECT_EQ(camera->SetProperty(index, 1, 2), E_FAIL) << index;
        EXPECT_LT(camera->GetProperty(index, &value, &flags), 0) << index;
        EXPECT_EQ(camera->GetPropertyRange(index, &range), E_FAIL) << index;
    }
}

// Whatever ends a running stream, the device counts as lost: the program is told with
// the camera's path and the log says why, so a capture never waits for frames in vain.
TEST_F(V4l2CameraTest, AStreamErrorReportsTheDeviceLost)
{
    // The fixture is rebuilt for each error. ENODEV is produced by unplugging, the others by
    // FailStream. The expected log text uses strerror, so it matches the platform's wording.
    for (const int error : {ENODEV, EIO, EPROTO}) {
        SCOPED_TRACE(error);
        TearDown();
        SetUp();
        // Declared after SetUp and destroyed at the end of each pass, so only one recorder holds
        // the listener at a time.
        LossRecorder losses;
        const std::string text = LoggedDuring([&] {
            OpenDigitizer();
            FrameCollector collector;
            ASSERT_EQ(camera->StartStreaming(collector.Sink()), S_OK);
            node->PushFrame(std::vector<uint8_t>(64, 1));
            ASSERT_TRUE(collector.WaitFor(1));
            if (error == ENODEV)
                node->Unplug();
            else
                node->FailStream(error);
            EXPECT_TRUE(losses.WaitForOne());
            camera->StopStreaming();
        });
        EXPECT_EQ(losses.Paths(), std::vector<std::wstring>{L"LNX:USB#VID_2861&PID_00AB#1-2#VIDEO0"});
        EXPECT_NE(text.find("/dev/video0 stopped delivering frames (" + std::string(std::strerror(error)) + ")"),
                  std::string::npos)
            << text;
    }
}

TEST_F(V4l2CameraTest, AStreamStoppedOnPurposeIsNoLoss)
{
    LossRecorder losses;
    OpenDigitizer();
    FrameCollector collector;
    ASSERT_EQ(camera->StartStreaming(collector.Sink()), S_OK);
    node->PushFrame(std::vector<uint8_t>(64, 1));
    ASSERT_TRUE(collector.WaitFor(1));
    camera->StopStreaming();
    // Destroying the camera after a deliberate stop must not report a loss either.
    camera.reset();
    EXPECT_TRUE(losses.Paths().empty());
}

// The driver drops a frame that finds no queued buffer. While the sink works on one frame
// (a slow intake), the frames the device goes on sending wait in the other buffers; only
// beyond them is a frame lost, and the log says how many.
TEST_F(V4l2CameraTest, FramesSentWhileTheSinkWorksWaitInTheDriversBuffers)
{
    // While the sink holds one buffer the others stay queued, so this many frames can arrive
    // during a stall without loss.
    constexpr uint32_t kSpare = V4l2Camera::kBufferCount - 1;
    struct Case {
        const char* name;
        uint32_t sentWhileBusy;
        uint32_t dropped;
    };
    const Case cases[] = {
        {"a second of the capture cycle", 6, 0},
        {"as many as the spare buffers", kSpare, 0},
        {"three more than the spare buffers", kSpare + 3, 3},
    };
    // Set once for all cases; each case reopens the camera and the node's stream-off resets its
    // count.
    node->dropsWithoutBuffer = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenDigitizer();
        std::mutex lock;
        std::condition_variable changed;
        bool busy = false, released = false;
        FrameCollector collector;
        const CameraDevice::FrameSink collect = collector.Sink();
        // The sink records the frame, then blocks until released, holding its buffer the whole
        // time. It captures locals by reference, which is why the camera is destroyed at the end
        // of each pass while they still live.
        ASSERT_EQ(camera->StartStreaming([&](const uint8_t* data, size_t length) {
            collect(data, length);
            std::unique_lock<std::mutex> hold(lock);
            busy = true;
            changed.notify_all();
            changed.wait(hold, [&] { return released; });
        }), S_OK);
        std::string log = LoggedDuring([&] {
            // Frame 0 puts the sink to work; the test waits until the sink is inside before
            // sending more.
            node->PushFrame(std::vector<uint8_t>(64, 0));
            {
                std::unique_lock<std::mutex> hold(lock);
                ASSERT_TRUE(changed.wait_for(hold, std::chrono::seconds(10), [&] { return busy; }));
            }
            // With drop emulation each frame goes straight into a queued buffer in FIFO order.
            // Once they run out, the rest are dropped but still consume sequence numbers.
            for (uint32_t i = 1; i <= c.sentWhileBusy; ++i)
                node->PushFrame(std::vector<uint8_t>(64, uint8_t(i)));
            {
                std::lock_guard<std::mutex> hold(lock);
                released = true;
                changed.notify_all();
            }
            const uint32_t kept = std::min(c.sentWhileBusy, kSpare);
            ASSERT_TRUE(collector.WaitFor(1 + kept));
            // The drop count can only show here. With kSpare + 3 sent, the kept frames carry
            // sequences 1 to kSpare and the three drops consume kSpare+1 to kSpare+3. This frame
            // then arrives at kSpare+4, a jump of 3.
            node->PushFrame(std::vector<uint8_t>(64, 200));  // after the stall
            ASSERT_TRUE(collector.WaitFor(2 + kept));
            camera->StopStreaming();
        });
        const uint32_t kept = std::min(c.sentWhileBusy, kSpare);
        std::vector<uint8_t> order;
        for (const std::vector<uint8_t>& frame : collector.Frames())
            order.push_back(frame.front());
        // Expected order: 0, then 1 to kept, then 200. The dropped frames are always the last ones
        // sent during the stall.
        std::vector<uint8_t> expected;
        for (uint32_t i = 0; i <= kept; ++i)
            expected.push_back(uint8_t(i));
        expected.push_back(200);
        EXPECT_EQ(expected, order);
        EXPECT_EQ(c.dropped, c.sentWhileBusy - kept);
        if (c.dropped == 0)
            EXPECT_EQ(std::string::npos, log.find("dropped")) << log;
        else
            EXPECT_NE(std::string::npos, log.find("the driver dropped " + std::to_string(c.dropped) + " frames")) << log;
        camera.reset();
    }
}

// A read request answered with exactly itself is the driver's cached copy of the write:
// the channel can not be read, which the log says once per node and every later read and
// open of the node knows. A driver that marks pan/tilt volatile reads from the device.
TEST_F(V4l2CameraTest, CachedPanTiltReadsAreFoundOutAndRemembered)
{
    struct Case {
        const char* name;
        uint32_t flags;
        int queryErrno;
        bool reach;
    };
    const Case cases[] = {{"volatile", V4L2_CTRL_FLAG_VOLATILE, 0, true},
                          {"unmarked", 0, 0, false},
                          {"no extended query", 0, ENOTTY, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The flags and query error persist on the shared node, so each case sets both.
        node->extFlags[V4L2_CID_PAN_ABSOLUTE] = c.flags;
        node->queryExtErrno = c.queryErrno;
        // Each case uses its own node path, so what the library remembers per node does not carry
        // from one case to the next.
        const std::string path = std::string("/dev/video-") + c.name;
        node->nodeCaps[path] = kCaptureCaps;
        const std::string text = LoggedDuring([&] {
            auto first = V4l2Camera::Open(node, path, L"LNX:USB#VID_2861&PID_0001#1-2#VIDEO0");
            ASSERT_NE(first, nullptr);
            EXPECT_TRUE(first->PanTiltReadsReachDevice());  // nothing known yet
            int32_t pan = -1, tilt = -1;
            // The fake echoes the stored value back, so a read after this write returns exactly
            // what was written. Only the volatile flag is expected to let reads count as reaching
            // the device.
            ASSERT_EQ(first->PutPanTilt(0, 0x0101, 2), S_OK);
            EXPECT_EQ(first->GetPanTilt(&pan, &tilt, nullptr) == S_OK, c.reach);
            // A second read checks that the log line is not repeated.
            EXPECT_EQ(first->GetPanTilt(&pan, &tilt, nullptr) == S_OK, c.reach);
            EXPECT_EQ(first->PanTiltReadsReachDevice(), c.reach);
            // A fresh open of the same path is expected to know the verdict already.
            auto second = V4l2Camera::Open(node, path, L"LNX:USB#VID_2861&PID_0001#1-2#VIDEO0");
            ASSERT_NE(second, nullptr);
            EXPECT_EQ(second->PanTiltReadsReachDevice(), c.reach);
        });
        const std::string line = path + " answers pan/tilt reads from the driver's cache";
        const size_t first = text.find(line);
        EXPECT_EQ(first != std::string::npos, !c.reach) << text;
        if (first != std::string::npos) {
            EXPECT_EQ(text.find(line, first + 1), std::string::npos) << "logged twice";
        }
    }
}

// A node that can not be opened is skipped, but the log names it, the reason and, when
// it is a matter of permission, what the user can do.
TEST_F(V4l2CameraTest, NodesThatCanNotBeOpenedAreNamedInTheLog)
{
    struct Case {
        int error;
        bool hint;
    };
    for (const Case& c : {Case{EACCES, true}, Case{EBUSY, false}}) {
        SCOPED_TRACE(c.error);
        TearDown();
        SetUp();
        // Only video0 fails to open, so enumeration keeps video10. Only EACCES is expected to
        // bring the hint about the video group.
        node->openErrno["/dev/video0"] = c.error;
        std::vector<std::unique_ptr<CameraDevice>> cameras;
        const std::string text = LoggedDuring([&] { cameras = V4l2Camera::EnumerateAll(node, root.string(), "/dev"); });
        ASSERT_EQ(cameras.size(), 1u);
        EXPECT_EQ(cameras[0]->DevicePath(), L"LNX:VIDEO10");
        EXPECT_NE(text.find("/dev/video0 can not be opened (" + std::string(std::strerror(c.error)) + ")"),
                  std::string::npos)
            << text;
        EXPECT_EQ(text.find("video group") != std::string::npos, c.hint) << text;
        // Released before the next pass tears down the fixture.
        cameras.clear();
    }
}

}  // namespace

namespace {

// A plain camera's frames reach the RGB24 grabber in its layout, bottom-up B, G, R,
// whatever order and direction the driver delivers, and a camera without RGB is driven
// in YUYV: two rows of two pixels, the top one dark, the bottom one light.
TEST_F(V4l2CameraTest, PlainCameraFramesArriveAsBottomUpBgr)
{
    struct Case {
        const char* name;
        uint32_t pixelFormat;
        std::vector<uint8_t> frame;  // top row first
    };
    // Bottom row first, each pixel in B, G, R order. The RGB24 frame's bottom pixel 100,150,200
    // becomes 200,150,100.
    const std::vector<uint8_t> expected = {200, 150, 100, 200, 150, 100, 30, 20, 10, 30, 20, 10};
    const Case cases[] = {
        {"RGB24", V4L2_PIX_FMT_RGB24, {10, 20, 30, 10, 20, 30, 100, 150, 200, 100, 150, 200}},
        {"BGR24", V4L2_PIX_FMT_BGR24, {30, 20, 10, 30, 20, 10, 200, 150, 100, 200, 150, 100}},
        {"YUYV", V4L2_PIX_FMT_YUYV, {16, 128, 16, 128, 235, 128, 235, 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // YUYV 2x2 is always offered. The RGB or BGR format is added for two of the cases, and the
        // listing must still show exactly one RGB24 entry in every case.
        node->formats = {{V4L2_PIX_FMT_YUYV, {{2, 2}}}};
        if (c.pixelFormat != V4L2_PIX_FMT_YUYV)
            node->formats.push_back({c.pixelFormat, {{2, 2}}});
        OpenDigitizer();
        const std::vector<CameraFormat> formats = camera->Formats();
        const auto rgb = std::count_if(formats.begin(), formats.end(),
                                       [](const CameraFormat& f) { return f.subtype == kSubtypeRGB24; });
        EXPECT_EQ(rgb, 1);
        ASSERT_EQ(camera->SelectFormat(CameraFormat{2, 2, kSubtypeRGB24}), S_OK);
        EXPECT_EQ(camera->CurrentFormat().subtype, kSubtypeRGB24);
        FrameCollector collector;
        ASSERT_EQ(camera->StartStreaming(collector.Sink()), S_OK);
        // A 2-byte frame is shorter than the 2x2 image and is expected to be dropped, so the first
        // collected frame is the full one.
        node->PushFrame(std::vector<uint8_t>(c.frame.begin(), c.frame.begin() + 2));  // short: dropped
        node->PushFrame(c.frame);
        ASSERT_TRUE(collector.WaitFor(1));
        camera->StopStreaming();
        const std::vector<uint8_t> got = collector.Frames().front();
        if (c.pixelFormat == V4L2_PIX_FMT_YUYV) {
            // Through the YUV formula: grey levels, the bottom row (Y 235) first.
            ASSERT_EQ(got.size(), 12u);
            EXPECT_EQ(got[0], 235);
            EXPECT_EQ(got[6], 16);
            EXPECT_EQ(got[1], got[2]);
        } else {
            EXPECT_EQ(got, expected);
        }
    }
}

}  // namespace
