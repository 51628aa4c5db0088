// The controller against the virtual digitizer, as the program uses it. Each test process
// gets its own scenario (the device model is made once per process from the environment).
#include "CGraph.h"
#include "CHWDetect.h"
#include "CameraEnumerator.h"
#include "ImageRecord.h"
#include "LenscoreClock.h"
#include "LenscoreLog.h"
#include "VirtualDigitizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

namespace {

// One notification as the graph sent it. Comparing by value lets a test check the whole ordered
// list with a single EXPECT_EQ.
struct Posted {
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
    bool operator==(const Posted&) const = default;
};

// Record, PostedMessages and ClearPosted each take this lock, so messages can arrive from another
// thread while a test polls or reads the list.
std::mutex g_postedLock;
std::vector<Posted> g_posted;

// The notify callback handed to the graph through LenscoreNotifyTarget in Reopen. Its context
// pointer is nullptr there and is ignored here.
void Record(void*, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    std::lock_guard<std::mutex> lock(g_postedLock);
    g_posted.push_back(Posted{message, wParam, lParam});
}

// Returns a copy taken under the lock, so the caller can compare it while later messages keep
// arriving.
std::vector<Posted> PostedMessages()
{
    std::lock_guard<std::mutex> lock(g_postedLock);
    return g_posted;
}

void ClearPosted()
{
    std::lock_guard<std::mutex> lock(g_postedLock);
    g_posted.clear();
}

// Frame callback for tests that need the graph open but do not look at frames.
void IgnoreFrame(const uint8_t*, int32_t, const BitmapInfoHeader*, const uint8_t*) {}

// Pulls the plug at the first frame the grabber hands over: during the open's settle.
std::atomic<bool> g_unplugged{false};
// exchange makes only the first frame unplug the model; later frames do nothing. The flag also
// tells the test that the unplug has happened.
void UnplugAtFirstFrame(const uint8_t*, int32_t, const BitmapInfoHeader*, const uint8_t*)
{
    if (!g_unplugged.exchange(true))
        VirtualDigitizer::Model()->Unplug();
}

// Polls every 2 ms up to 5000 times, about ten seconds, then checks once more so a condition that
// turns true at the deadline still counts.
bool WaitFor(const std::function<bool()>& condition)
{
    for (int i = 0; i < 5000; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return condition();
}

class VirtualGraph : public ::testing::Test {
protected:
    // Runs once per process. Because the device model is made once per process from the
    // environment, the scenario file and LENSCORE_VIRTUAL_DIGITIZER are set before
    // CHWDetect::Initialize and the first enumeration. The pid in the folder name keeps parallel
    // test processes apart.
    static void SetUpTestSuite()
    {
        folder_ = std::filesystem::temp_directory_path() / ("lenscore-virtual-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        std::ofstream scenario(folder_ / "scenario.ini");
        // The trace file named here is the wire.txt that Wire reads back. SetUp checks that the
        // enumerated device reports the kind written here.
        scenario << "[device]\nkind = 6\nroll = 0\n[trace]\nfile = " << (folder_ / "wire.txt").string() << "\n";
        scenario.close();
        ::setenv("LENSCORE_VIRTUAL_DIGITIZER", (folder_ / "scenario.ini").c_str(), 1);
        SetLogFilePath((folder_ / "Lenscore.log").wstring().c_str());
        CameraEnumerator::SetSources({});
        CHWDetect::Initialize();
    }
    static void TearDownTestSuite()
    {
        // The error_code overload keeps a failed removal from throwing during teardown.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // Finds the first enumerated device whose path starts with "SIM:" and keeps its position for
    // Reopen. The ASSERTs end the test at once if there is no such device or if the first open
    // fails.
    void SetUp() override
    {
        LenscoreClock::SetScale(0.05);
        ClearPosted();
        DeviceList list;
        graph_.EnumDevices(&list);
        auto found = std::find_if(list.begin(), list.end(), [](const DeviceRecord& r) {
            // rfind with position 0 can only match at the start, so this is a starts-with test.
            return std::wstring(r.devicePath).rfind(L"SIM:", 0) == 0;
        });
        ASSERT_NE(found, list.end());
        EXPECT_EQ(found->kind, 6);
        // The position in the list as enumerated: a SIM device listed third gives index 2.
        index_ = static_cast<int32_t>(found - list.begin());
        ASSERT_EQ(Reopen(IgnoreFrame), S_OK);
    }
    // Opens the still graph on the simulated device with Record as notify target. The HRESULT is
    // returned so tests can expect S_OK or LENSCORE_E_DEVICE_GONE.
    HRESULT Reopen(FrameCallback callback)
    {
        LenscoreNotifyTarget target{&Record, nullptr};
        return graph_.InitStillGraph(&target, callback, index_, 0, &cache_, 1);
    }
    // True once CHWDetect has no removal left to process, so messages caused by a removal are all
    // posted before a test reads them.
    bool RemovalsDone()
    {
        return WaitFor([] { return CHWDetect::PendingRemovals() == 0; });
    }
    // Also runs after tests that already closed the graph or lost the device. The clock scale goes
    // back to 1.0 in every case.
    void TearDown() override
    {
        graph_.CloseGraph();
        LenscoreClock::SetScale(1.0);
    }

    // Reads the whole trace file again on every call, so it sees lines written since the last
    // call.
    static std::vector<std::string> Wire()
    {
        std::ifstream in(folder_ / "wire.txt");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    static std::string WireText()
    {
        std::string text;
        for (const std::string& line : Wire())
            text += line + "\n";
        return text;
    }
    // Whether the lines occur in this order (not necessarily next to each other).
    static bool WireHas(const std::vector<std::string>& expected)
    {
        std::vector<std::string> wire = Wire();
        auto at = wire.begin();
        for (const std::string& line : expected) {
            at = std::find(at, wire.end(), line);
            if (at == wire.end())
                return false;
            ++at;
        }
        return true;
    }

    static inline std::filesystem::path folder_;
    CGraph graph_;
    PropertyCache cache_{};
    int32_t index_ = -1;
};

TEST_F(VirtualGraph, OpenSwitchesToPrivateModeOverPanTiltAndReadsTheDevice)
{
    // On failure, WireText prints the full trace next to the expectation.
    EXPECT_TRUE(WireHas({"put_PanTilt 11 23", "put_PanTilt 0 1", "get_PanTilt 1 8195", "put_PanTilt 0 257",
                         "get_PanTilt 257 5400"}))
        << WireText();
    EXPECT_EQ(graph_.GetFirmwareVersion(), 0x2003);
    EXPECT_EQ(graph_.GetDpi(), 5400);
    char serial[12] = {};
    EXPECT_EQ(graph_.GetSerialNumber(serial), 1);
    EXPECT_EQ(std::string(serial, 12), "KX2861000001");
}

TEST_F(VirtualGraph, EncodingsOnTheWire)
{
    EXPECT_EQ(graph_.SetEv(127, 0), 1);
    EXPECT_EQ(graph_.SetEv(0, 1), 1);
    EXPECT_EQ(graph_.SetCaptureStart(0, 0), 1);
    EXPECT_EQ(graph_.SetCmd117(-1, 5), 1);
    EXPECT_EQ(graph_.QueueMoveFilm(-1), 1);
    EXPECT_TRUE(WireHas({"put_PanTilt 278 248", "put_PanTilt 278 384", "put_PanTilt 8192 32896",
                         "put_PanTilt 279 32517"}));
    // These two lines are polled with WaitFor because they may be written after the calls return,
    // unlike the four lines checked just above.
    EXPECT_TRUE(WaitFor([] { return WireHas({"put_PanTilt 4130 65535", "put_PanTilt 4131 65535"}); }));
}

TEST_F(VirtualGraph, RequestStillKeepsAFullFrame)
{
    ASSERT_EQ(graph_.RequestStill(), 1);
    StillImageRecord image{};
    ASSERT_EQ(graph_.GetStillImage(&image), 1);
    FrameSize size{};
    graph_.GetFrameSize(&size, 0);
    EXPECT_EQ(image.width, size.width);
    EXPECT_EQ(image.height, size.height);
    ImageRecord::Release(image);
    graph_.ResetStill();
}

TEST_F(VirtualGraph, CaptureStillRebuildsAtTheStillSizeAndBack)
{
    // Drops what SetUp's open posted, so only the capture's messages remain.
    ClearPosted();
    ASSERT_EQ(graph_.CaptureStill(), 1);
    std::vector<Posted> expected;
    for (intptr_t step = 1; step <= 6; ++step)
        expected.push_back({MSG_CAPTURE_STEP, 0, step});
    expected.push_back({MSG_CAPTURE_DONE, 1, 1});
    // Expects steps 1 to 6 in lParam with wParam 0, then one done message with wParam 1 and lParam
    // 1, and nothing else.
    EXPECT_EQ(PostedMessages(), expected);
    EXPECT_EQ(graph_.GetGraphState(), GraphRunning);
    graph_.ResetStill();
}

TEST_F(VirtualGraph, UnplugClosesTheGraphAndTellsTheProgram)
{
    ClearPosted();
    VirtualDigitizer::Model()->Unplug();
    // Waits for both the closed state and the finished removal before reading the messages, so the
    // list is complete.
    EXPECT_TRUE(WaitFor([&] { return graph_.GetGraphState() == GraphClosed && CHWDetect::PendingRemovals() == 0; }));
    EXPECT_EQ(PostedMessages(), (std::vector<Posted>{{MSG_DEVICE_LOST, 0, 0}, {MSG_GRAPH_CLOSED, 0, 0}}));
    // The model lives for the whole process, so the device is plugged back in for the tests that
    // follow.
    VirtualDigitizer::Model()->PlugIn();
}

// A mode switch closes the graph and opens it again. The unplug lands in the settle of
// the new open, or between the close and the open; either way the program hears of the
// loss exactly once.
TEST_F(VirtualGraph, UnplugDuringTheSettleIsReportedOnceTheOpenEnds)
{
    graph_.CloseGraph();
    ClearPosted();
    LenscoreClock::SetScale(1.0);  // a settle long enough for the first frame to arrive in it
    EXPECT_EQ(Reopen(UnplugAtFirstFrame), S_OK);  // the device was there for the whole build
    EXPECT_TRUE(WaitFor([] { return g_unplugged.load(); }));
    EXPECT_TRUE(WaitFor([&] { return graph_.GetGraphState() == GraphClosed; }));
    EXPECT_TRUE(RemovalsDone());
    EXPECT_EQ(PostedMessages(), (std::vector<Posted>{{MSG_DEVICE_LOST, 0, 0}, {MSG_GRAPH_CLOSED, 0, 0}}));
    // After the loss, a further open fails with LENSCORE_E_DEVICE_GONE and posts nothing, so the
    // count stays at 2.
    EXPECT_EQ(Reopen(IgnoreFrame), LENSCORE_E_DEVICE_GONE);
    EXPECT_EQ(PostedMessages().size(), 2u);
    VirtualDigitizer::Model()->PlugIn();
}

TEST_F(VirtualGraph, UnplugBetweenCloseAndOpenFailsTheOpenAsLost)
{
    graph_.CloseGraph();
    ClearPosted();
    VirtualDigitizer::Model()->Unplug();
    EXPECT_TRUE(RemovalsDone());
    EXPECT_TRUE(PostedMessages().empty());  // no graph was open
    // Both opens fail, but the two messages checked next are all that is posted: the loss is
    // reported with the first failed open only.
    EXPECT_EQ(Reopen(IgnoreFrame), LENSCORE_E_DEVICE_GONE);
    EXPECT_EQ(Reopen(IgnoreFrame), LENSCORE_E_DEVICE_GONE);
    EXPECT_EQ(PostedMessages(), (std::vector<Posted>{{MSG_DEVICE_LOST, 0, 0}, {MSG_GRAPH_CLOSED, 0, 0}}));
    EXPECT_EQ(graph_.GetGraphState(), GraphClosed);
    VirtualDigitizer::Model()->PlugIn();
    ClearPosted();
    // Once the device is back, the open succeeds and posts nothing.
    EXPECT_EQ(Reopen(IgnoreFrame), S_OK);
    EXPECT_TRUE(PostedMessages().empty());
}

}  // namespace
