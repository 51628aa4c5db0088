/*
 * Tests run QueueCaptureThread::Entry on the test thread with a fake owner and fake services. Each
 * test first pushes StillRecords into the global intake queue, and because owner.stop starts true,
 * the worker drains the queue and returns its ending code. Tests then inspect the frame files in a
 * temporary plan directory, the counter that CommitFrame advances, the events posted to the owner,
 * and global failure counters. The fixture resets global settings, paths, the queue and the status
 * flags around each test, because the worker reads all of them. One test instead starts the worker
 * on its own thread and stops it with Delete.
 */
#include "capture/QueueCaptureThread.h"

#include "settings/AppPaths.h"
#include "capture/FrameIntake.h"
#include "image/STImage.h"
#include "settings/Settings.h"
#include "capture/StatusFlags.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <wx/filename.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <vector>

namespace {
// Still size; the larger model's trailer is expected to carry these two values as its third and
// fourth integers.
constexpr int kStillW = 1944;
constexpr int kStillH = 2176;

// The owner side as the panel would answer it, with a scripted stop.
class FakeOwner : public ICaptureOwner {
public:
    CaptureGeometry GetCaptureGeometry() override { return geometry; }
    bool StopRequested() override { return stop; }
    bool DiskLow() override { return diskLow; }
    void SetFilmStuck() override { ++stuck; }
    int FrameLimit() override { return limit; }
    void ShowCrop(int which, const wxRect& rect) override { shown.push_back({which, rect}); }
    void RepaintPreview() override { ++repaints; }
    // The worker may post from its own thread, so events is only touched under lock, and Events
    // returns a copy taken under the same lock.
    void PostCaptureEvent(int code) override
    {
        std::lock_guard<std::mutex> hold(lock);
        events.push_back(code);
    }
    std::vector<int> Events()
    {
        std::lock_guard<std::mutex> hold(lock);
        return events;
    }

    CaptureGeometry geometry;
    bool stop = true;  // the tests queue everything first: the worker drains and stops
    bool diskLow = false;
    int limit = 0;
    int stuck = 0;
    int repaints = 0;
    std::vector<std::pair<int, wxRect>> shown;
    std::mutex lock;
    std::vector<int> events;
};

// The scanner and the search at the worker's seam: each still's search result is scripted
// by the still's frame number; pictures are written with the program's real JPEG writer.
class FakeServices : public ICaptureServices {
public:
    int FirmwareVersion() override { return firmware; }
    bool IsPlusModel() override { return plus; }
    void PosFeedback(int value) override { feedback.push_back(value); }
    void CloseGraphAndWait() override { ++closes; }
    // The path is recorded before writing, so a test can see that the worker writes to a ".tmp"
    // name first.
    bool SavePicture(const wxImage& image, const wxString& path) override
    {
        saved.push_back(path.utf8_string());
        return SaveImageJpeg(image, path, -1, "test");
    }
    // Pops the next scripted result and falls back to 2 once the script is empty. Only result 2
    // returns found, plus a second rectangle 1088 rows lower (y 110 becomes 1198); any other
    // result returns (-1,-1,1,1) for both.
    int SearchROIs(const wxImage&, wxRect& a, wxRect& b) override
    {
        const int result = results.empty() ? 2 : results.front();
        if (!results.empty())
            results.pop_front();
        a = result == 2 ? found : wxRect(-1, -1, 1, 1);
        b = result == 2 ? wxRect(found.x, found.y + 1088, found.width, found.height) : wxRect(-1, -1, 1, 1);
        return result;
    }
    int LastHoleCentre() override { return 1000; }
    wxRect SearchBand() override { return wxRect(0, 758, 506, 660); }
    int SearchDpi() override { return 5400; }
    void AutoContrast(uint8_t*, int, int, const wxRect& region, const RegionLevels&, bool recompute) override
    {
        contrast.push_back({region, recompute});
    }
    wxString PlanName() override { return "reel"; }
    int FrameCounter() override { return counter; }
    int DirCounter() override { return dirs; }
    // The only place the counter advances, so tests read it as the next frame number to be
    // written.
    void CommitFrame() override { ++counter; }
    bool RegisterWorkerThread() override
    {
        ++registrations;
        return true;
    }
    void UnregisterWorkerThread() override { ++unregistrations; }

    int firmware = 8195;
    bool plus = false;
    int closes = 0;
    // Atomic because RunsOnItsOwnThreadUntilAskedToStop polls it from the test thread while the
    // worker's thread advances it.
    std::atomic<int> counter{0};  // the worker's thread advances it, the test reads it
    int dirs = 1;
    wxRect found{400, 110, 1160, 852};
    std::deque<int> results;
    std::vector<int> feedback;
    std::vector<std::pair<wxRect, bool>> contrast;
    std::vector<std::string> saved;
    int registrations = 0;
    int unregistrations = 0;
};

class QueueCaptureThreadTest : public testing::Test {
protected:
    // debugOnestep 1 gives one picture per still unless a test changes it. ImageData000 is created
    // because frames are saved there and a missing folder makes the write fail.
    void SetUp() override
    {
        Global::g_settings = Settings();
        Global::g_settings.debugOnestep = 1;
        Global::g_paths.dataDir = wxString::FromUTF8(data.Text());
        Global::g_paths.planFile = wxString::FromUTF8(plan.Text()) + "/plan.ini";
        Global::g_paths.captureDir = wxString::FromUTF8(plan.Text()) + "/ImageData000";
        Global::g_paths.sourceDir.clear();
        std::filesystem::create_directory(plan.File("ImageData000"));
        Global::g_intake.stills.Clear();
        Global::ResetStatusFlags();
    }
    // Clears anything a test left queued or displayed, so it cannot reach the next test's worker.
    void TearDown() override
    {
        Global::g_intake.stills.Clear();
        Global::g_intake.display.Reset();
        Global::ResetStatusFlags();
    }
    // One still: a picture whose left half is grey and right half white.
    void Queue(int type, int frameNumber, int sensor = 0)
    {
        // Built once and shared by every queued still in every test; all bytes are 128.
        static SharedImage picture = [] {
            auto image = std::make_shared<wxImage>(kStillW, kStillH, false);
            std::memset(image->GetData(), 128, size_t(kStillW) * kStillH * 3);
            return image;
        }();
        StillRecord record;
        record.info.ints[24] = frameNumber;
        record.info.SetByte(143, static_cast<uint8_t>(sensor));
        record.info.SetByte(144, static_cast<uint8_t>(type));
        record.still = picture;
        Global::g_intake.stills.Push(record);
    }
    // Zero-pads the number to eight digits after the prefix, e.g. Frame(41) is
    // ImageData000/reel00000041.jpg and Frame(17, "Failed(2)") is
    // ImageData000/Failed(2)00000017.jpg.
    std::string Frame(int n, const char* prefix = "reel") const
    {
        char name[64];
        std::snprintf(name, sizeof(name), "%s%08d.jpg", prefix, n);
        return plan.File(std::string("ImageData000/") + name);
    }
    // Entry runs on the calling thread and returns the worker's ending code, with no thread
    // started.
    int RunWorker(bool twoExposures = false)
    {
        QueueCaptureThread worker(owner, services, twoExposures);
        return worker.Entry();
    }

    TempDir data;
    TempDir plan;
    FakeOwner owner;
    FakeServices services;
};

// Counter 41 names the file; the counter then becomes 42, and 42 is posted between the start and
// stop events. The saved picture and the shown crop are 1182x868, larger than the 1160x852
// rectangle the search returned.
TEST_F(QueueCaptureThreadTest, FoundStillIsSavedUnderThePlanNameAndCounter)
{
    services.counter = 41;
    Queue(0, 1);
    EXPECT_EQ(kCaptureStopped, RunWorker());
    EXPECT_TRUE(FileExists(Frame(41)));
    EXPECT_EQ(42, services.counter);
    EXPECT_EQ((std::vector<int>{kCaptureStarted, 42, kCaptureStopped}), owner.Events());
    STImage saved;
    ASSERT_TRUE(saved.LoadJpeg(Frame(41)));
    EXPECT_EQ(1182, saved.width);
    EXPECT_EQ(868, saved.height);
    ASSERT_EQ(1u, owner.shown.size());
    EXPECT_EQ(wxRect(400, 110, 1182, 868), owner.shown[0].second);
    EXPECT_EQ(1, owner.repaints);
}

// Result 0 copies frame 49's bytes to frame 50 and advances the counter. Result -5 writes nothing
// and leaves the counter at 51. Each result bumps its own global counter once.
TEST_F(QueueCaptureThreadTest, NothingFoundRepeatsThePreviousPictureOffPositionMakesNothing)
{
    services.counter = 50;
    std::ofstream(Frame(49)) << "previous";
    services.results = {0, -5};
    Queue(0, 1);
    Queue(0, 2);
    const int failedBefore = Global::g_failedSearches.Get();
    const int offBefore = Global::g_offPositionSearches.Get();
    RunWorker();
    EXPECT_EQ("previous", ReadWholeFile(Frame(50)));
    EXPECT_EQ(51, services.counter);
    EXPECT_FALSE(FileExists(Frame(51)));
    EXPECT_EQ(failedBefore + 1, Global::g_failedSearches.Get());
    EXPECT_EQ(offBefore + 1, Global::g_offPositionSearches.Get());
}

// Frames are written to ImageData001, but frame 9 exists only in ImageData000 (Frame always builds
// that path), so the repeat has to look into the older folder.
TEST_F(QueueCaptureThreadTest, RepeatLooksIntoOlderCaptureFolders)
{
    services.counter = 10;
    services.dirs = 2;
    Global::g_paths.captureDir = wxString::FromUTF8(plan.Text()) + "/ImageData001";
    std::filesystem::create_directory(plan.File("ImageData001"));
    std::ofstream(Frame(9)) << "older";
    services.results = {0};
    Queue(0, 1);
    RunWorker();
    EXPECT_EQ("older", ReadWholeFile(plan.File("ImageData001/reel00000010.jpg")));
    EXPECT_EQ(11, services.counter);
}

// The smaller model's file ends at the JPEG end marker. The larger model's file has 19 more bytes
// after that marker: four int32 values (x and y of the search rectangle, then the still's width
// and height) and a three-letter tag.
TEST_F(QueueCaptureThreadTest, LargerModelFramesEndWithTheTrailer)
{
    for (bool plus : {false, true}) {
        services.plus = plus;
        services.counter = plus ? 1 : 0;
        Queue(0, 1);
        RunWorker();
        const std::string bytes = ReadWholeFile(Frame(plus ? 1 : 0));
        ASSERT_GT(bytes.size(), 19u);
        if (!plus) {
            EXPECT_EQ("\xFF\xD9", bytes.substr(bytes.size() - 2));
            continue;
        }
        const std::string tail = bytes.substr(bytes.size() - 19);
        int32_t values[4];
        std::memcpy(values, tail.data(), 16);
        EXPECT_EQ(400, values[0]);
        EXPECT_EQ(110, values[1]);
        EXPECT_EQ(kStillW, values[2]);
        EXPECT_EQ(kStillH, values[3]);
        EXPECT_EQ("ZUN", tail.substr(16));
        EXPECT_EQ("\xFF\xD9", bytes.substr(bytes.size() - 21, 2));
    }
}

// With adjustFrame 45, the trailer's y moves from 110 to 155 for debugDisplay 1 and 2 but stays
// 110 for 0.
TEST_F(QueueCaptureThreadTest, TheTrailerNamesTheRowsTheAdjustOffsetCut)
{
    services.plus = true;
    owner.geometry.adjustFrame = 45;
    struct Case {
        int display;
        int32_t y;
    };
    // The offset moves the cut in the frame views only.
    for (const Case c : {Case{0, 110}, Case{1, 155}, Case{2, 155}}) {
        Global::g_settings.debugDisplay = c.display;
        services.counter = c.display;
        Queue(0, 1);
        RunWorker();
        const std::string bytes = ReadWholeFile(Frame(c.display));
        ASSERT_GT(bytes.size(), 19u);
        int32_t values[4];
        std::memcpy(values, bytes.data() + bytes.size() - 19, 16);
        EXPECT_EQ(400, values[0]) << c.display;
        EXPECT_EQ(c.y, values[1]) << c.display;
    }
}

// debugOnestep 0 makes two pictures from one still, at counters 3 and 4. Their crops sit at y 110
// and 1198, the two rectangles the fake search returns.
TEST_F(QueueCaptureThreadTest, TwoPicturesPerStillGetConsecutiveNumbers)
{
    Global::g_settings.debugOnestep = 0;
    services.counter = 3;
    Queue(0, 1);
    RunWorker();
    EXPECT_TRUE(FileExists(Frame(3)));
    EXPECT_TRUE(FileExists(Frame(4)));
    EXPECT_EQ(5, services.counter);
    ASSERT_EQ(2u, owner.shown.size());
    EXPECT_EQ(0, owner.shown[0].first);
    EXPECT_EQ(110, owner.shown[0].second.y);
    EXPECT_EQ(1198, owner.shown[1].second.y);
}

// Frame 3 has only a type-0 still, so just two pictures are saved and the counter ends at 2.
TEST_F(QueueCaptureThreadTest, TwoExposuresSaveOnePicturePerFilmFrame)
{
    // cycle 1, 0, 2 per film frame; a type-0 still whose type-1 partner was lost is skipped
    for (int frame : {1, 2})
        for (int type : {1, 0, 2})
            Queue(type, frame);
    Queue(0, 3);
    RunWorker(true);
    EXPECT_EQ(2, services.counter);
    EXPECT_TRUE(FileExists(Frame(0)));
    EXPECT_TRUE(FileExists(Frame(1)));
    EXPECT_EQ(2u, services.feedback.size());  // position feedback for every type-1 still
    EXPECT_EQ(1 * 4096 + 1088, services.feedback[0]);
    EXPECT_TRUE(FileExists(data.File("full.log")));
}

// The two stills are identical, so only the first call asks for the tables to be rebuilt.
TEST_F(QueueCaptureThreadTest, AutoContrastRebuildsItsTablesOnlyWhenTheLevelMoves)
{
    Global::g_settings.autoContrastEnable = 1;
    Queue(0, 1);
    Queue(0, 2);
    RunWorker();
    ASSERT_EQ(2u, services.contrast.size());
    EXPECT_EQ(wxRect(0, 0, 1182, 868), services.contrast[0].first);
    EXPECT_TRUE(services.contrast[0].second);
    EXPECT_FALSE(services.contrast[1].second);
}

// After one still with sensor 0, three with sensor 1 end the run with kCaptureEnded while
// owner.stop is false, and at least one still is left in the queue.
TEST_F(QueueCaptureThreadTest, NoFilmLongerThanAutostopEndsNormally)
{
    owner.stop = false;
    Queue(0, 1, 0);
    Queue(0, 2, 1);
    Queue(0, 3, 1);
    Queue(0, 4, 1);
    EXPECT_EQ(kCaptureEnded, RunWorker());
    EXPECT_EQ(kCaptureEnded, owner.Events().back());
    EXPECT_GE(Global::g_intake.stills.Size(), 1u);
}

// In both cases every queued still is saved before the worker returns its reason. The graph is
// closed once across the two cases, by the disk-low case.
TEST_F(QueueCaptureThreadTest, EndsWithItsReasonOnceTheQueueIsEmpty)
{
    struct Case {
        bool lost;
        bool diskLow;
        int code;
    };
    for (const Case& c : {Case{true, false, kCaptureDeviceLost}, Case{false, true, kCaptureDiskLow}}) {
        Global::DeviceLostFlag.Set(c.lost);
        owner.diskLow = c.diskLow;
        owner.events.clear();
        services.counter = 0;
        Queue(0, 1);
        Queue(0, 2);
        EXPECT_EQ(c.code, RunWorker());
        EXPECT_EQ(2, services.counter);  // every queued still was saved first
        EXPECT_EQ(c.code, owner.Events().back());
    }
    EXPECT_EQ(1, services.closes);  // disk low closes the graph once
}

// The capture folder does not exist, so the first write fails: the counter stays 7 and no frame
// event is posted between start and failure.
TEST_F(QueueCaptureThreadTest, UnwritableFrameEndsTheRunWithoutCountingIt)
{
    services.counter = 7;
    Global::g_paths.captureDir = wxString::FromUTF8(plan.Text()) + "/missing";
    Queue(0, 1);
    Queue(0, 2);
    EXPECT_EQ(kCaptureWriteFailed, RunWorker());
    EXPECT_EQ(7, services.counter);
    EXPECT_EQ((std::vector<int>{kCaptureStarted, kCaptureWriteFailed}), owner.Events());
}

// Both failed searches land on counter 17, so the second failure picture gets "(2)" in its prefix
// instead of replacing the first.
TEST_F(QueueCaptureThreadTest, RepeatedFailuresAtOneCounterAreKeptApart)
{
    Global::g_settings.debugSaveFail = 1;
    services.counter = 17;
    services.results = {0, 0};
    Queue(0, 1);
    Queue(0, 2);
    RunWorker();
    EXPECT_TRUE(FileExists(Frame(17, "Failed")));
    EXPECT_TRUE(FileExists(Frame(17, "Failed(2)")));
}

TEST_F(QueueCaptureThreadTest, TheFailedPictureCarriesTheSearchResolution)
{
    Global::g_settings.debugSaveFail = 1;
    services.results = {0};
    Queue(0, 1);
    RunWorker();
    STImage failed;
    ASSERT_TRUE(failed.LoadJpeg(Frame(0, "Failed")));
    // "DPI: 5400" from the band's right edge (506) at half its bottom (1418 / 2): the
    // first column of the D is dark over its height, beside the I's stem it stays grey.
    auto level = [&](int x, int y) { return failed.data[(static_cast<size_t>(y) * failed.width + x) * 3]; };
    // Samples every fourth row down the first column of the D, starting one pixel right of the
    // band's edge.
    for (int y = 709 + 2; y < 709 + 26; y += 4)
        EXPECT_LT(level(506 + 1, y), 60) << y;
    EXPECT_GT(level(506 + 15 * 4, 709 + 12), 100);
    EXPECT_LT(level(506 + 6 * 4 * 5 + 2, 709 + 2), 60) << "the 5 of 5400";
}

// Three stills at the same frame number with sensor 2 on firmware 8194 reach the jam limit once,
// so the owner hears about it once.
TEST_F(QueueCaptureThreadTest, StuckFilmIsReportedToTheOwner)
{
    services.firmware = 8194;
    for (int i = 0; i < 3; ++i)
        Queue(0, 5, 2);
    RunWorker();
    EXPECT_EQ(1, owner.stuck);
    EXPECT_NE(std::string::npos, ReadWholeFile(data.File("stuck.log")).find(" [ stuck! ] "));
}

// With a limit of 2, only two of the four queued stills are saved before the run ends normally.
TEST_F(QueueCaptureThreadTest, FrameLimitEndsTheRunNormally)
{
    owner.stop = false;
    owner.limit = 2;
    for (int i = 1; i <= 4; ++i)
        Queue(0, i);
    EXPECT_EQ(kCaptureEnded, RunWorker());
    EXPECT_EQ(2, services.counter);
}

// Run starts a real thread. The test polls for up to 500 times 10 ms until the one still is
// committed, then Delete asks the worker to stop and Wait joins it.
TEST_F(QueueCaptureThreadTest, RunsOnItsOwnThreadUntilAskedToStop)
{
    owner.stop = false;
    QueueCaptureThread worker(owner, services, false);
    ASSERT_TRUE(worker.Run());
    Queue(0, 1);
    for (int i = 0; i < 500 && services.counter == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    worker.Delete();
    worker.Wait();
    EXPECT_FALSE(worker.IsAlive());
    EXPECT_EQ(1, services.counter);
    EXPECT_EQ(kCaptureEnded, owner.Events().back());
}
}

// SavePicture sees only the ".tmp" name, yet afterwards only the final name exists, so the worker
// renames the file once the write completes. The repeated picture is checked the same way.
TEST_F(QueueCaptureThreadTest, AFrameFileTakesItsNameOnlyWhenComplete)
{
    for (bool plus : {false, true}) {
        services.plus = plus;
        services.counter = plus ? 1 : 0;
        services.saved.clear();
        Queue(0, 1);
        RunWorker();
        const std::string frame = Frame(plus ? 1 : 0);
        EXPECT_EQ(std::vector<std::string>{frame + ".tmp"}, services.saved);
        EXPECT_TRUE(FileExists(frame));
        EXPECT_FALSE(FileExists(frame + ".tmp"));
    }
    services.results = {0};  // nothing found: the previous picture is repeated, also whole
    Queue(0, 2);
    RunWorker();
    EXPECT_EQ(ReadWholeFile(Frame(1)), ReadWholeFile(Frame(2)));
    EXPECT_FALSE(FileExists(Frame(2) + ".tmp"));
}

// Entry registers its thread with the services once and unregisters it once.
TEST_F(QueueCaptureThreadTest, TheWorkerThreadJoinsAndLeavesTheCrashReporter)
{
    Queue(0, 1);
    RunWorker();
    EXPECT_EQ(1, services.registrations);
    EXPECT_EQ(1, services.unregistrations);
}

// Every case ends with kCaptureNumbersUsedUp and the counter at kLast + 1, with a file for every
// number from the start up to kLast. In "no number left at all" the start is already past kLast,
// so no file is expected.
TEST_F(QueueCaptureThreadTest, TheLastFrameNumberEndsTheRunBeforeTheCounterOverflows)
{
    constexpr int kLast = std::numeric_limits<int>::max() - 1;  // the highest number a frame file carries
    struct Case {
        const char* name;
        int onestep;
        int start;
        std::deque<int> results;
    };
    const Case cases[] = {
        {"one picture per still", 1, kLast - 1, {}},
        {"two pictures per still", 0, kLast, {}},
        {"a repeated picture last", 1, kLast - 1, {2, 0}},
        {"no number left at all", 1, kLast + 1, {}},
    };
    for (const Case& c : cases) {
        Global::g_settings.debugOnestep = c.onestep;
        services.counter = c.start;
        services.results = c.results;
        owner.events.clear();
        Global::g_intake.stills.Clear();
        for (int frame = 1; frame <= 4; ++frame)
            Queue(0, frame);
        EXPECT_EQ(kCaptureNumbersUsedUp, RunWorker()) << c.name;
        EXPECT_EQ(kLast + 1, services.counter) << c.name;
        const std::vector<int> events = owner.Events();
        ASSERT_FALSE(events.empty()) << c.name;
        EXPECT_EQ(kCaptureNumbersUsedUp, events.back()) << c.name;
        // Every event before the last is expected to be non-negative.
        for (size_t i = 0; i + 1 < events.size(); ++i)
            EXPECT_GE(events[i], 0) << c.name;
        for (int n = c.start; n <= kLast; ++n)
            EXPECT_TRUE(FileExists(Frame(n))) << c.name << ": " << n;
    }
}

// Worked case: going straight from frame 1 to frame 4 counts frames 2 and 3 as two lost. Frame 1
// exposed again with sensor 2 counts nothing lost and yields three saved pictures.
TEST_F(QueueCaptureThreadTest, EachFilmFrameTheDigitizerLostIsCounted)
{
    struct Still {
        int type;
        int frame;
        int sensor;
    };
    struct Case {
        const char* name;
        std::vector<Still> stills;
        int lost;
        int saved;
    };
    const std::vector<Case> cases = {
        {"nothing lost", {{1, 1, 0}, {0, 1, 0}, {2, 1, 0}, {1, 2, 0}, {0, 2, 0}, {2, 2, 0}}, 0, 2},
        {"the picture exposure of frame 2", {{1, 1, 0}, {0, 1, 0}, {2, 1, 0}, {1, 2, 0}, {2, 2, 0}, {1, 3, 0}, {0, 3, 0}, {2, 3, 0}}, 1, 2},
        {"the first exposure of frame 2", {{1, 1, 0}, {0, 1, 0}, {2, 1, 0}, {0, 2, 0}, {2, 2, 0}, {1, 3, 0}, {0, 3, 0}, {2, 3, 0}}, 1, 2},
        {"every exposure of frames 2 and 3", {{1, 1, 0}, {0, 1, 0}, {2, 1, 0}, {1, 4, 0}, {0, 4, 0}, {2, 4, 0}}, 2, 2},
        {"the last frame before the film's end", {{1, 1, 0}, {0, 1, 0}, {2, 1, 0}, {1, 2, 0}, {2, 2, 0}, {1, 2, 1}}, 1, 1},
        {"a stuck frame exposed again", {{1, 1, 0}, {0, 1, 0}, {2, 1, 0}, {1, 1, 2}, {0, 1, 2}, {2, 1, 2}, {1, 2, 0}, {0, 2, 0}}, 0, 3},
    };
    for (const Case& c : cases) {
        services.counter = 0;
        Global::g_intake.stills.Clear();
        for (const Still& s : c.stills)
            Queue(s.type, s.frame, s.sensor);
        const int before = Global::g_lostExposures.Get();
        RunWorker(true);
        EXPECT_EQ(c.lost, Global::g_lostExposures.Get() - before) << c.name;
        EXPECT_EQ(c.saved, services.counter) << c.name;
    }
}
