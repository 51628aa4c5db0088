/*
 * Drives the CGraph controller through GraphFixture over scripted digitizer and webcam devices.
 * Each test checks state, notifications, log lines and the device-side trace. Tests cover the open
 * and close life cycle, refused and failed opens, size and subtype selection, the still request
 * and capture handshakes, and device removal, including removals racing a close or an open.
 * Concurrency cases use std::async together with the fake's onStart and beforeAnswer hooks to stop
 * the controller at a known point. Most cases end closed, so the next open starts from a closed
 * graph.
 */
#include "CommandThread.h"
#include "GraphFixture.h"
#include "ImageRecord.h"
#include "LenscoreGlobals.h"
#include "WorkerThread.h"

#include <future>

namespace {

using Msg = NotifyRecorder::Message;
using Lines = std::vector<std::string>;

// Keeps the digitizer's formats and registers but uses another path, and so another kind. Every
// non-MJPG subtype is rewritten to the given one.
FakeCameraDevice::Script Kind(const std::wstring& path, uint32_t subtype = kSubtypeUYVY)
{
    FakeCameraDevice::Script script = FakeDevices::Digitizer(path);
    for (CameraFormat& format : script.formats)
        if (format.subtype != kSubtypeMJPG)
            format.subtype = subtype;
    return script;
}

TEST_F(GraphFixture, OpenRunsStreamsAndReadsTheDevice)
{
    ASSERT_EQ(Open({FakeDevices::Digitizer()}, 7), S_OK);  // size index beyond the list: smallest size
    EXPECT_EQ(graph_->GetGraphState(), GraphRunning);
    EXPECT_EQ(graph_->GetDeviceKind(), 6);
    EXPECT_EQ(graph_->GetFirmwareVersion(), 0x2005);
    EXPECT_EQ(graph_->GetDpi(), 5400);
    EXPECT_EQ(cache_.version, 0x2005);
    // After the open, the property cache holds the firmware version and five standard entries.
    EXPECT_EQ(cache_.standard.size(), 5u);
    FrameSize size{};
    graph_->GetFrameSize(&size, 1);
    EXPECT_EQ(size.width, 64);
    EXPECT_EQ(size.height, 48);
    // Frames reach both the controller's counter and the callback passed to the open.
    EXPECT_TRUE(WaitFor([&] { return graph_->GetFrameCount() > 2; }));
    EXPECT_TRUE(WaitFor([] { return g_framesDelivered.load() > 2; }));
    EXPECT_EQ(devices_.Last()->Trace().front(), "put_Roll 23");
    EXPECT_TRUE(CommandThread::Running());
    // Exposure spans 101 steps, and an exposure of 50 maps to step 50.
    EXPECT_EQ(graph_->GetExposureStepCount(), 101);
    int32_t step = 0;
    EXPECT_EQ(graph_->ExposureToStep(50, &step), 1);
    EXPECT_EQ(step, 50);
    EXPECT_EQ(graph_->SetEv(0, 1), 1);
    EXPECT_EQ(devices_.Last()->Trace().back(), "put_PanTilt 278 384");

    graph_->CloseGraph();
    // Close tears down before it returns: the state, the single closed message and the stopped
    // command thread are all checked right after it.
    EXPECT_EQ(graph_->GetGraphState(), GraphClosed);
    EXPECT_EQ(notify_.Messages(), (std::vector<Msg>{{MSG_GRAPH_CLOSED, 0, 0}}));
    EXPECT_FALSE(CommandThread::Running());
    EXPECT_EQ(graph_->GetFirmwareVersion(), 0x2005);  // kept across a close
    EXPECT_EQ(graph_->IsExtensionDevice(), 1);        // from the last opened device
    notify_.Clear();
    // A second close on a closed graph posts nothing.
    graph_->CloseGraph();
    EXPECT_TRUE(notify_.Messages().empty());
}

TEST_F(GraphFixture, OpenRequestsThatAreRefusedTouchNothing)
{
    devices_.Set({FakeDevices::Digitizer()});
    DeviceList list;
    ASSERT_EQ(graph_->EnumDevices(&list), 1);
    LenscoreNotifyTarget target = notify_.Target();
    struct Case {
        FrameCallback callback;
        int32_t index;
    };
    // Refused cases: a null frame callback, index -1, and index 1 with only one device listed.
    // Both open calls reject each case without logging or changing state.
    for (Case c : {Case{nullptr, 0}, Case{CountFrame, -1}, Case{CountFrame, 1}}) {
        EXPECT_EQ(graph_->InitStillGraph(&target, c.callback, c.index, 0, &cache_, 1), E_FAIL);
        EXPECT_EQ(graph_->InitStoppedGraph(&target, c.callback, c.index, 0, &cache_, 1), E_FAIL);
        EXPECT_EQ(graph_->GetGraphState(), GraphClosed);
    }
    EXPECT_TRUE(log_.Lines().empty());
}

TEST_F(GraphFixture, BuildFailuresAreLoggedAndLeaveTheGraphClosed)
{
    struct Case {
        FakeCameraDevice::Script script;
        bool deviceGone;
        Lines log;
    };
    FakeCameraDevice::Script noBandwidth = FakeDevices::Digitizer();
    noBandwidth.startResult = LENSCORE_E_NO_BANDWIDTH;
    // Kind 7 skips the probe, so the same bus failure shows when the graph runs.
    FakeCameraDevice::Script noBandwidth7 = FakeDevices::Digitizer(L"SIM:USB#VID_2861&PID_0003#VIRTUAL0");
    noBandwidth7.startResult = LENSCORE_E_NO_BANDWIDTH;
    FakeCameraDevice::Script badSubtype = FakeDevices::Digitizer();
    badSubtype.formats = {{64, 48, MakeFourCC('N', 'V', '1', '2')}};
    const Case cases[] = {
        {noBandwidth, false, {"TestCase(): 0x800705AA"}},
        {noBandwidth7, false, {"InitStillGraph(): Could not run graph"}},
        {badSubtype, false, {"InitStillGraph(): MEDIASUBTYPE does not support"}},
        {FakeDevices::Digitizer(), true, {"InitStillGraph(): No video capture device was detected on your system."}},
    };
    for (const Case& c : cases) {
        log_.Clear();
        notify_.Clear();
        devices_.Set({c.script});
        DeviceList list;
        ASSERT_EQ(graph_->EnumDevices(&list), 1);
        // Clearing the sources after enumeration leaves a stale list, so the open cannot find the
        // listed device.
        if (c.deviceGone)
            devices_.Set({});
        LenscoreNotifyTarget target = notify_.Target();
        HRESULT hr = graph_->InitStillGraph(&target, CountFrame, 0, 0, &cache_, 1);
        EXPECT_NE(hr, S_OK);
        EXPECT_EQ(hr == LENSCORE_E_DEVICE_GONE, c.deviceGone);
        EXPECT_EQ(graph_->GetGraphState(), GraphClosed);
        // Each failure writes exactly one log line and counts no frames.
        EXPECT_EQ(log_.Lines(), c.log);
        EXPECT_EQ(graph_->GetFrameCount(), 0);
        // Only a device that has left is reported as lost.
        EXPECT_EQ(notify_.Messages().empty(), !c.deviceGone);
    }
}

TEST_F(GraphFixture, StoppedOpenThenSizeChangeAndRun)
{
    devices_.Set({FakeDevices::Digitizer()});
    DeviceList list;
    graph_->EnumDevices(&list);
    ASSERT_EQ(graph_->InitStoppedGraph(nullptr, CountFrame, 0, 0, &cache_, 1), S_OK);
    EXPECT_EQ(graph_->GetGraphState(), GraphStopped);
    EXPECT_FALSE(devices_.Last()->Streaming());
    // While stopped, an offered size is selected on the device at once.
    graph_->SetFrameSize(128, 96);
    EXPECT_EQ(devices_.Last()->CurrentFormat().width, 128);
    FrameSize size{};
    graph_->GetFrameSize(&size, 0);
    EXPECT_EQ(size.width, 128);
    graph_->SetFrameSize(1000, 1000);  // not offered: nothing changes on the device
    EXPECT_EQ(devices_.Last()->CurrentFormat().width, 128);
    EXPECT_EQ(graph_->RunGraph(), GraphRunning);
    EXPECT_TRUE(devices_.Last()->Streaming());
    EXPECT_EQ(graph_->PauseGraph(), GraphPaused);
    graph_->SetFrameSize(64, 48);  // only while closed or stopped
    EXPECT_EQ(devices_.Last()->CurrentFormat().width, 128);
}

TEST_F(GraphFixture, VideoFormatPicksTheStreamSubtype)
{
    // Set before any graph exists, the choice carries into the next open.
    graph_->SetVideoFormat(2);
    graph_->SetVideoFormat(1);
    ASSERT_EQ(Open(), S_OK);
    // MJPG preferred: the MJPG entry of the same size is chosen.
    EXPECT_EQ(devices_.Last()->CurrentFormat().subtype, kSubtypeMJPG);
}

TEST_F(GraphFixture, RequestStillHandshake)
{
    ASSERT_EQ(Open(), S_OK);
    EXPECT_EQ(graph_->RequestStill(), 1);
    // The still is taken from the stream and reported with success 1 before RequestStill returns.
    EXPECT_EQ(notify_.Messages(), (std::vector<Msg>{{MSG_CAPTURE_DONE, 1, 0}}));
    StillImageRecord image{};
    ASSERT_EQ(graph_->GetStillImage(&image), 1);
    EXPECT_EQ(image.width, 64);
    EXPECT_EQ(image.height, 48);
    EXPECT_EQ(image.channels, 3);
    ImageRecord::Release(image);
    EXPECT_EQ(graph_->RequestStill(), 0);  // a still is pending until ResetStill
    // While a still is pending, a raw dump request is refused as well.
    EXPECT_EQ(graph_->RequestRawDump(), 0);
    graph_->ResetStill();
    EXPECT_EQ(graph_->RequestStill(), 1);
}

TEST_F(GraphFixture, RequestStillTimesOutOnAPausedGraph)
{
    ASSERT_EQ(Open(), S_OK);
    ASSERT_EQ(graph_->PauseGraph(), GraphPaused);
    notify_.Clear();
    // A paused graph sends no frames, so the request runs out its polls, returns 0 and posts
    // nothing.
    EXPECT_EQ(graph_->RequestStill(), 0);  // 300 polls of the shortened clock
    EXPECT_TRUE(notify_.Messages().empty());
    EXPECT_EQ(graph_->RequestStill(), 0);  // still pending (state 4) until ResetStill
    graph_->ResetStill();
    ASSERT_EQ(graph_->RunGraph(), GraphRunning);
    EXPECT_EQ(graph_->RequestStill(), 1);
}

// The expected sequence for a full capture is steps 1 to 6, with the step in the third value, then
// done carrying the success flag and 1.
std::vector<Msg> CaptureMessages(int32_t success)
{
    std::vector<Msg> messages;
    for (intptr_t step = 1; step <= 6; ++step)
        messages.push_back({MSG_CAPTURE_STEP, 0, step});
    messages.push_back({MSG_CAPTURE_DONE, static_cast<uintptr_t>(success), 1});
    return messages;
}

TEST_F(GraphFixture, CaptureStillPostsEveryStepThenDone)
{
    struct Case {
        FakeCameraDevice::Script script;
    };
    const Case cases[] = {
        {FakeDevices::Digitizer()},                                                 // rebuilds the graph
        {Kind(L"LNX:USB#VID_1D6B&PID_0102#1-1#VIDEO0", kSubtypeYUY2)},            // switches in place
    };
    // Each case opens a fresh graph and closes it at the end, so the next open starts closed.
    for (const Case& c : cases) {
        ASSERT_EQ(Open({c.script}), S_OK);
        notify_.Clear();
        EXPECT_EQ(graph_->CaptureStill(), 1);
        EXPECT_EQ(notify_.Messages(), CaptureMessages(1));
        int32_t step = -1;
        EXPECT_EQ(graph_->GetCaptureStep(&step), 0);
        EXPECT_EQ(step, 0);
        EXPECT_EQ(graph_->GetGraphState(), GraphRunning);
        EXPECT_EQ(graph_->RequestStill(), 0);  // the kept still waits for ResetStill
        graph_->ResetStill();
        graph_->CloseGraph();
    }
}

TEST_F(GraphFixture, CaptureStillRefusalsAndFailures)
{
    ASSERT_EQ(Open({Kind(L"LNX:USB#VID_05A9&PID_1550#1-1#VIDEO0", kSubtypeRGB24)}), S_OK);
    EXPECT_EQ(graph_->CaptureStill(), 0);  // not an extension device
    graph_->CloseGraph();

    ASSERT_EQ(Open(), S_OK);
    graph_->PauseGraph();
    notify_.Clear();
    // On a paused graph CaptureStill still returns 1, but the capture fails at once: it posts done
    // with success 0 and logs why.
    EXPECT_EQ(graph_->CaptureStill(), 1);
    EXPECT_EQ(notify_.Messages(), (std::vector<Msg>{{MSG_CAPTURE_DONE, 0, 1}}));
    EXPECT_EQ(log_.Lines(), (Lines{"CaptureThreadFunction(): Is not runing."}));
    graph_->ResetStill();
    graph_->RunGraph();

    notify_.Clear();
    // Makes the next worker start fail, so CaptureStill returns 0 yet still posts the failed done
    // message.
    WorkerThread::FailNextForTest();
    EXPECT_EQ(graph_->CaptureStill(), 0);
    int32_t step = -1;
    EXPECT_EQ(graph_->GetCaptureStep(&step), 0);  // captureBusy cleared
    EXPECT_EQ(notify_.Messages(), (std::vector<Msg>{{MSG_CAPTURE_DONE, 0, 1}}));
}

TEST_F(GraphFixture, CaptureStillTimesOutWhenNoStillArrives)
{
    struct Case {
        FakeCameraDevice::Script script;
    };
    const Case cases[] = {
        {FakeDevices::Digitizer()},
        {Kind(L"LNX:USB#VID_1D6B&PID_0102#1-1#VIDEO0", kSubtypeYUY2)},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Open({c.script}), S_OK);
        *c.script.silent = true;
        // The silent flag set just above is shared with the opened device's script copy, so the
        // running stream has stopped sending frames.
        notify_.Clear();
        log_.Clear();
        EXPECT_EQ(graph_->CaptureStill(), 1);
        // With no still arriving, the capture reaches step 4, then times out and posts done with
        // success 0.
        std::vector<Msg> expected;
        for (intptr_t step = 1; step <= 4; ++step)
            expected.push_back({MSG_CAPTURE_STEP, 0, step});
        expected.push_back({MSG_CAPTURE_DONE, 0, 1});
        EXPECT_EQ(notify_.Messages(), expected);
        EXPECT_EQ(log_.Lines(), (Lines{"CaptureThreadFunction(): Save to STImage time out."}));
        int32_t step = -1;
        EXPECT_EQ(graph_->GetCaptureStep(&step), 0);
        EXPECT_EQ(step, 0);
        EXPECT_EQ(graph_->RequestStill(), 0);  // failed (2) until ResetStill
        *c.script.silent = false;
        graph_->ResetStill();
        graph_->CloseGraph();
    }
}

TEST_F(GraphFixture, RemovalOfTheOpenDevice)
{
    struct Case {
        std::wstring cutName;
        bool removed;
    };
    // Only an exact cut name matches; another product id or another prefix leaves the graph
    // running.
    const Case cases[] = {
        {L"SIM:USB#VID_2861&PID_0001", true},
        {L"SIM:USB#VID_2861&PID_0003", false},
        {L"LNX:USB#VID_2861&PID_0001", false},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Open(), S_OK);
        notify_.Clear();
        EXPECT_EQ(graph_->OnDeviceRemoved(c.cutName), c.removed);
        if (c.removed) {
            EXPECT_EQ(notify_.Messages(), (std::vector<Msg>{{MSG_DEVICE_LOST, 0, 0}, {MSG_GRAPH_CLOSED, 0, 0}}));
            EXPECT_EQ(graph_->GetGraphState(), GraphClosed);
            EXPECT_FALSE(graph_->OnDeviceRemoved(c.cutName));  // closed graphs are ignored
        } else {
            EXPECT_TRUE(notify_.Messages().empty());
            EXPECT_EQ(graph_->GetGraphState(), GraphRunning);
            graph_->CloseGraph();
        }
    }
}

TEST_F(GraphFixture, CloseRacingARemovalTearsDownOnce)
{
    for (int round = 0; round < 5; ++round) {
        ASSERT_EQ(Open(), S_OK);
        std::atomic<int> destroyed{0};
        devices_.Last()->onDestroy = [&destroyed] { ++destroyed; };
        notify_.Clear();
        // The removal and the close run concurrently. Over five rounds, each round must destroy
        // the device exactly once and post one graph-closed message.
        auto removal = std::async(std::launch::async, [&] { graph_->OnDeviceRemoved(L"SIM:USB#VID_2861&PID_0001"); });
        graph_->CloseGraph();
        removal.wait();
        EXPECT_EQ(destroyed, 1);
        EXPECT_EQ(graph_->GetGraphState(), GraphClosed);
        int closed = 0;
        for (const Msg& m : notify_.Messages())
            closed += m.message == MSG_GRAPH_CLOSED;
        EXPECT_EQ(closed, 1);
    }
}

// The Digitizer's default path cut at its second '#', which matches the open device.
const std::wstring kOpenCut = L"SIM:USB#VID_2861&PID_0001";
const std::vector<Msg> kLost = {{MSG_DEVICE_LOST, 0, 0}, {MSG_GRAPH_CLOSED, 0, 0}};

// The removal arrives while the open is at its run's stream start, just before the settle,
// when the graph still reads closed: it waits for the open and then closes what it built.
TEST_F(GraphFixture, RemovalDuringAnOpenClosesTheGraphTheOpenBuilt)
{
    FakeCameraDevice::Script script = FakeDevices::Digitizer();
    std::future<bool> removal;
    std::future_status duringOpen = std::future_status::ready;
    // Start 2 is the run's stream start, while earlier starts such as the probe are let through.
    // The removal is launched from inside it, on the opening thread, and given 50 ms to finish.
    script.onStart = [&](int start) {
        if (start != 2)
            return;
        removal = std::async(std::launch::async, [this] { return graph_->OnDeviceRemoved(kOpenCut); });
        duringOpen = removal.wait_for(std::chrono::milliseconds(50));
    };
    ASSERT_EQ(Open({script}), S_OK);
    EXPECT_EQ(duringOpen, std::future_status::timeout);  // not decided against a closed graph
    ASSERT_TRUE(removal.valid());
    // Once the open returns, the removal proceeds against the graph the open built and reports
    // that it removed it.
    EXPECT_TRUE(removal.get());
    EXPECT_EQ(notify_.Messages(), kLost);
    EXPECT_EQ(graph_->GetGraphState(), GraphClosed);
    EXPECT_EQ(graph_->GetFrameCount(), 0);
}

// Device leaving while no graph is open to tear down: between a close and the next open
// (a mode switch) or half-way through an open. The failed open reports the loss, once.
TEST_F(GraphFixture, AnOpenFailingBecauseItsDeviceLeftReportsTheLossOnce)
{
    struct Case {
        const char* name;
        bool duringOpen;  // else between the close and the open
    };
    for (Case c : {Case{"between close and open", false}, Case{"during the open's probe", true}}) {
        SCOPED_TRACE(c.name);
        FakeCameraDevice::Script script = FakeDevices::Digitizer();
        // Kept so the flag can still be set after the script has been copied into the fake
        // devices.
        std::shared_ptr<std::atomic<bool>> gone = script.gone;
        std::future<bool> removal;
        ASSERT_EQ(Open({script}), S_OK);
        graph_->CloseGraph();
        notify_.Clear();
        if (c.duringOpen) {
            // At the probe's start, the device is marked gone and a removal is raised while the
            // open is still in progress.
            script.onStart = [&](int start) {
                if (start != 1)
                    return;
                *gone = true;
                removal = std::async(std::launch::async, [this] { return graph_->OnDeviceRemoved(kOpenCut); });
            };
            devices_.Set({script});
        } else {
            *gone = true;
            EXPECT_FALSE(graph_->OnDeviceRemoved(kOpenCut));
            EXPECT_TRUE(notify_.Messages().empty());  // nothing open: nothing to post yet
        }
        LenscoreNotifyTarget target = notify_.Target();
        EXPECT_EQ(graph_->InitStillGraph(&target, CountFrame, 0, 0, &cache_, 1), LENSCORE_E_DEVICE_GONE);
        if (removal.valid()) {
            // The removal finds no open graph, so it returns false and the loss is left to the
            // failed open to report.
            EXPECT_FALSE(removal.get());
        }
        // Later opens still fail, but the loss messages stay at a single pair.
        EXPECT_EQ(graph_->InitStillGraph(&target, CountFrame, 0, 0, &cache_, 1), LENSCORE_E_DEVICE_GONE);
        EXPECT_EQ(graph_->InitStoppedGraph(&target, CountFrame, 0, 0, &cache_, 1), LENSCORE_E_DEVICE_GONE);
        EXPECT_EQ(notify_.Messages(), kLost);
        EXPECT_EQ(graph_->GetGraphState(), GraphClosed);
    }
}

// A loss reported by the removal is not reported again by the reopen that fails after it;
// once the device is back and open, its next removal is reported again.
TEST_F(GraphFixture, ReopenAfterARemovalDoesNotReportItTwice)
{
    FakeCameraDevice::Script script = FakeDevices::Digitizer();
    ASSERT_EQ(Open({script}), S_OK);
    notify_.Clear();
    *script.gone = true;
    EXPECT_TRUE(graph_->OnDeviceRemoved(kOpenCut));
    LenscoreNotifyTarget target = notify_.Target();
    // The removal already posted the loss, so this failing reopen adds no message.
    EXPECT_EQ(graph_->InitStillGraph(&target, CountFrame, 0, 0, &cache_, 1), LENSCORE_E_DEVICE_GONE);
    EXPECT_EQ(notify_.Messages(), kLost);

    *script.gone = false;
    notify_.Clear();
    // A successful reopen rearms the report, so the next removal posts the loss pair again.
    ASSERT_EQ(graph_->InitStillGraph(&target, CountFrame, 0, 0, &cache_, 1), S_OK);
    *script.gone = true;
    EXPECT_TRUE(graph_->OnDeviceRemoved(kOpenCut));
    EXPECT_EQ(notify_.Messages(), kLost);
}

// Frames stop once update mode is asked for; a graph opened afterwards (the device refused,
// or it is back) streams again.
TEST_F(GraphFixture, AGraphOpenedAfterUpdateModeStreamsAgain)
{
    ASSERT_EQ(Open(), S_OK);
    ASSERT_TRUE(WaitFor([] { return g_framesDelivered.load() > 0; }));
    graph_->EnterUpdateMode();
    graph_->CloseGraph();
    // The state is polled rather than read once, so a close that completes later still passes.
    ASSERT_TRUE(WaitFor([&] { return graph_->GetGraphState() == GraphClosed; }));
    LenscoreNotifyTarget target = notify_.Target();
    ASSERT_EQ(graph_->InitStillGraph(&target, CountFrame, 0, 0, &cache_, 1), S_OK);
    // The frame counter is global, so growth is measured from this point.
    const int before = g_framesDelivered.load();
    EXPECT_TRUE(WaitFor([&] { return g_framesDelivered.load() > before + 2; }));
}

std::atomic<int> g_readCallbacks{0};
// Counts read callbacks; any callback delivered after the close makes it nonzero.
void CountRead(int32_t) { ++g_readCallbacks; }

TEST_F(GraphFixture, CloseWhileAQueuedReadIsOnTheWire)
{
    ASSERT_EQ(Open(), S_OK);
    std::promise<void> onWire;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> first{true};
    // The first GetPanTilt blocks until released, which keeps the queued read on the wire; later
    // calls pass straight through.
    devices_.Last()->beforeAnswer = [&, released] {
        if (first.exchange(false)) {
            onWire.set_value();
            released.wait();
        }
    };
    graph_->QueueGetFilmStatus(CountRead);
    onWire.get_future().wait();
    // Close must wait for the exchange in progress, so it is still running 50 ms later.
    auto closed = std::async(std::launch::async, [&] { graph_->CloseGraph(); });
    EXPECT_EQ(closed.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    release.set_value();
    closed.wait();
    // The queued read's callback is not delivered once the graph has closed.
    EXPECT_EQ(g_readCallbacks, 0);
    EXPECT_EQ(graph_->GetGraphState(), GraphClosed);
}

TEST_F(GraphFixture, DeletingAnOpenControllerStopsEverything)
{
    ASSERT_EQ(Open(), S_OK);
    // Destroying the open controller without a close stops the command thread and clears the
    // current-controller global.
    graph_.reset();
    EXPECT_FALSE(CommandThread::Running());
    EXPECT_EQ(LenscoreGlobals::CurrentController(), nullptr);
}

}  // namespace
