// A capture run's start on a fake controller: the switch to capture mode failing, once
// because the digitizer left and once for any other reason; and what arrives after a run
// that was given up without its switch back.
#include "FakeLenscore.h"
#include "SettingsFixture.h"
#include "app/CaptureSession.h"
#include "app/LenscoreDelegate.h"
#include "app/LenscoreEventSink.h"
#include "app/ProgramCaptureServices.h"
#include "capture/FrameIntake.h"
#include "capture/StatusFlags.h"
#include "plan/CurrentPlan.h"

#include <wx/filename.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cwchar>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>
#include "NullSink.h"

namespace {

// Keeps the worker's events for the test's thread.
class RecordingOwner : public ICaptureOwner {
public:
    CaptureGeometry GetCaptureGeometry() override { return CaptureGeometry(); }
    bool StopRequested() override { return false; }
    bool DiskLow() override { return diskLow && diskLow(); }
    void SetFilmStuck() override {}
    int FrameLimit() override { return 0; }
    void ShowCrop(int, const wxRect&) override {}
    void RepaintPreview() override {}
    void PostCaptureEvent(int code) override
    {
        std::lock_guard<std::mutex> hold(lock);
        events.push_back(code);
        arrived.notify_all();
    }

    // The worker's final (negative) event; 0 when none came within a minute.
    int FinalEvent()
    {
        std::unique_lock<std::mutex> hold(lock);
        arrived.wait_for(hold, std::chrono::minutes(1), [this] { return !events.empty() && events.back() < 0; });
        return events.empty() ? 0 : events.back();
    }

    std::function<bool()> diskLow;  // set before the run starts

private:
    std::mutex lock;
    std::condition_variable arrived;
    std::deque<int> events;
};

class CaptureSessionTest : public SettingsFixture {
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        fake = new FakeLenscore;
        DeviceRecord record{};
        std::wcscpy(record.friendlyName, L"camera");
        record.kind = DeviceKindSuper8;
        fake->devices = {record};
        fake->privates[0x100] = 3;  // the model that rebuilds its graph to switch modes
        Global::g_camera.Adopt(fake);
        ASSERT_TRUE(Global::g_camera.RedetectDevice());
        Global::g_camera.DetectPlusModel();
        Global::g_camera.SetFrameCallback(&FrameIntake::OnFrame);
        ASSERT_TRUE(Global::g_camera.StartPreview(&sink, reinterpret_cast<wxWindow*>(&sink)));

        Global::g_plan.ResetPlan();
        Global::g_plan.SetPlanName("reel");
        Global::g_paths.planFile = CurrentPlan::PlanFileIn(dir.File("reel"));
        ASSERT_TRUE(wxFileName::Mkdir(dir.File("reel"), 0777, wxPATH_MKDIR_FULL));
        ASSERT_TRUE(Global::g_plan.SavePlanFile());
    }
    void TearDown() override
    {
        Global::g_intake.SetHost(nullptr);
        Global::g_camera.SetFrameCallback(nullptr);
        Global::g_intake.stills.Clear();
        Global::g_intake.display.Reset();
        Global::g_camera.Adopt(nullptr);
        Global::ResetStatusFlags();
        SettingsFixture::TearDown();
    }

    NullSink sink;
    FakeLenscore* fake = nullptr;  // owned by the delegate
    RecordingOwner owner;
    ProgramCaptureServices services;
};

// A plan with frames from an earlier run, and the question about them answered by the
// case: the frames are settled only once the plan is locked, never when someone else
// holds it.
TEST_F(CaptureSessionTest, FramesOfAnEarlierRunAreSettledOnlyUnderThePlanLock)
{
    struct Case {
        const char* name;
        bool otherHolds;
        bool keep;
        CaptureSession::StartResult result;
        bool asked;
        bool framesLeft;
        int frameCounter;
    };
    const Case cases[] = {
        {"another program holds the plan", true, false, CaptureSession::StartResult::PlanInUse, false, true, 1},
        {"continue the numbering", false, true, CaptureSession::StartResult::Started, true, true, 1},
        {"overwrite", false, false, CaptureSession::StartResult::Started, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = dir.File("reel/ImageData000");
        ASSERT_TRUE(wxFileName::Mkdir(folder, 0777, wxPATH_MKDIR_FULL));
        dir.Write("reel/ImageData000/reel00000000.jpg", "frame");
        Global::g_plan.SetDirCounter(1);
        Global::g_plan.SetFrameCounter(1);
        int other = -1;
        if (c.otherHolds) {
            other = ::open(dir.File("reel/plan.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
            ASSERT_EQ(0, ::flock(other, LOCK_EX | LOCK_NB));
        }
        bool asked = false;
        {
            CaptureSession session(owner, services);
            EXPECT_EQ(c.result, session.Claim([&] {
                asked = true;
                return c.keep;
            }));
        }
        if (other >= 0)
            ::close(other);
        EXPECT_EQ(c.asked, asked);
        EXPECT_EQ(c.framesLeft, FileExists(dir.File("reel/ImageData000/reel00000000.jpg")));
        EXPECT_EQ(c.frameCounter, Global::g_plan.FrameCounter());
    }
}

TEST_F(CaptureSessionTest, APlanWithoutCapturedFramesStartsAtFrameZeroUnasked)
{
    Global::g_plan.SetFrameCounter(7);
    CaptureSession session(owner, services);
    bool asked = false;
    EXPECT_EQ(CaptureSession::StartResult::Started, session.Claim([&] { return asked = true; }));
    EXPECT_FALSE(asked);
    EXPECT_EQ(0, Global::g_plan.FrameCounter());
}

// The worker runs (to save what the stream delivered before the loss) and ends as an
// unplug ends a run.
TEST_F(CaptureSessionTest, SwitchFailingBecauseTheDigitizerLeftEndsTheRunAsLost)
{
    fake->initResult = LENSCORE_E_DEVICE_GONE;
    CaptureSession session(owner, services);
    ASSERT_EQ(CaptureSession::StartResult::Started, session.Start(0, 0, true));
    EXPECT_EQ(kCaptureDeviceLost, owner.FinalEvent());
    session.Finish(false, 0);
}

TEST_F(CaptureSessionTest, SwitchFailingForAnotherReasonStartsNoWorker)
{
    fake->initResult = E_FAIL;
    CaptureSession session(owner, services);
    EXPECT_EQ(CaptureSession::StartResult::CaptureModeFailed, session.Start(0, 0, true));
    EXPECT_FALSE(session.WorkerAlive());
    EXPECT_FALSE(Global::DeviceLostFlag.Get());
}

// The digitizer takes stills as soon as it runs in capture mode. A still taken while the
// graph had the preview size is lost to the capture (the search cannot use it, and the film
// has moved on): the first film frame would be missing from the plan.
TEST_F(CaptureSessionTest, TheSwitchIntoCaptureModeTakesNoStillAtThePreviewSize)
{
    fake->streams = true;
    Global::g_intake.SetHost(&services);
    ASSERT_TRUE(Global::g_camera.SwitchToCapture());
    fake->Stream();

    // Turned upright: the still size's height becomes the width.
    const FrameSize size = fake->streamSizes[1];
    ASSERT_GT(Global::g_intake.stills.Size(), 0u);
    StillRecord record;
    while (Global::g_intake.stills.Pop(record))
        EXPECT_EQ(wxSize(size.height, size.width), record.still->GetSize());
}

// The worker closes the graph when the disk runs low; a digitizer that left before must
// still end the run as an unplug (the page then waits for it to come back).
TEST_F(CaptureSessionTest, AnUnplugBeforeTheDiskRunsLowEndsTheRunAsLost)
{
    std::atomic<bool> armed{false};
    owner.diskLow = [&armed] {
        if (!armed)
            return false;
        Global::DeviceLostFlag.Set(true);  // the removal came first
        return true;
    };
    CaptureSession session(owner, services);
    ASSERT_EQ(CaptureSession::StartResult::Started, session.Start(0, 0, true));
    armed = true;
    EXPECT_EQ(kCaptureDeviceLost, owner.FinalEvent());
    session.Finish(false, 0);
}

// The page was left during a run: the worker ended, the graph was closed, and the plan page
// opened it again without a window. The frames that come then are preview pictures; as
// stills they would pile up with no worker to take them.
TEST_F(CaptureSessionTest, FramesAfterARunGivenUpAreNoStills)
{
    {
        CaptureSession session(owner, services);
        ASSERT_EQ(CaptureSession::StartResult::Started, session.Start(0, 0, true));
        Global::g_camera.CloseGraphAndWait();
    }  // the worker is ended and waited for; no switch back
    ASSERT_TRUE(Global::g_camera.StartPreview(nullptr, nullptr));
    EXPECT_EQ(1, Global::g_camera.ScanMode());

    Global::g_intake.SetHost(&services);
    BitmapInfoHeader header{};
    header.biSize = sizeof(header);
    header.biWidth = 64;
    header.biHeight = 48;
    header.biBitCount = 24;
    const std::vector<uint8_t> pixels(64 * 48 * 3, 128);
    const std::vector<uint8_t> block(kStatusBlockBytes, 0);
    for (int frame = 0; frame < 3; ++frame)
        FrameIntake::OnFrame(pixels.data(), int32_t(pixels.size()), &header, block.data());
    EXPECT_EQ(0u, Global::g_intake.stills.Size());
    EXPECT_EQ(3, Global::g_intake.display.Count());
}

}  // namespace
