// The library and kadrix-cli on the kernel's own uvcvideo driver: the virtual digitizer
// is a USB camera in the guest and every call goes through /dev/video0.
#include "GuestMachine.h"

#include "CliProcess.h"
#include "DigitizerModel.h"
#include "StatusTrailer.h"
#include "SystemV4l2Io.h"
#include "TempDir.h"
#include "TestTar.h"
#include "FrameCollector.h"
#include "V4l2Camera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>

namespace fs = std::filesystem;

namespace {

constexpr auto kRunLimit = std::chrono::seconds(240);
constexpr int32_t kStillWidth = 2176, kStillHeight = 1944;

std::string ScenarioText(const std::string& faults, int frames = 12, const std::string& device = "")
{
    return "[device]\nkind=6\nserial=KX2861000042\n" + device + "\n[film]\nframes=" + std::to_string(frames) +
           "\nloaded=1\n[timing]\nrate=fast\n[faults]\n" + faults + "\n";
}

// The numbers of the plan's frame files (reelNNNNNNNN.jpg), in order.
std::vector<int> FrameNumbers(const fs::path& plan)
{
    std::vector<int> numbers;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(plan, error)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".jpg" && name.rfind("reel", 0) == 0)
            numbers.push_back(std::atoi(name.c_str() + 4));
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

int CountFrameFiles(const fs::path& plan)
{
    return int(FrameNumbers(plan).size());
}

class RealDriverTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!FileExists(GuestMachine::DevicePath()))
            GTEST_SKIP() << "no " << GuestMachine::DevicePath() << " in the guest";
    }

    void TearDown() override
    {
        if (!HasFailure())
            return;
        std::printf("-- kadrix-cli printed:\n");
        for (const std::string& line : output)
            std::printf("%s\n", line.c_str());
        std::printf("-- the library's log:\n%s\n", LibraryLog().c_str());
    }

    static void Play(const std::string& scenario)
    {
        GuestMachine::WriteScenario(scenario);
        ASSERT_TRUE(GuestMachine::Replug()) << "the digitizer did not come back";
    }

    std::string Plan() const { return work.File("films/reel"); }

    // A capture into the plan; the exit code, with the printed counter and reason kept.
    int Capture(std::vector<std::string> extra = {}, const std::function<void(CliProcess&)>& during = {})
    {
        std::vector<std::string> args = {"capture", "--plan", Plan()};
        args.insert(args.end(), extra.begin(), extra.end());
        CliProcess cli(args, config.Path());
        EXPECT_TRUE(cli.Started());
        if (during)
            during(cli);
        const int code = cli.Finish(kRunLimit);
        counter = std::atoi(cli.Value("frames").c_str());
        reason = cli.Value("reason");
        for (const char* key : {"not_found", "off_position", "lost_exposures"})
            printed[key] = cli.Value(key);
        output = cli.Lines();
        return code;
    }

    // The library's log (UTF-16LE) as ASCII.
    std::string LibraryLog() const
    {
        const std::string bytes = ReadWholeFile(config.File("ZUN/Kadrix/Lenscore.log"));
        std::string text;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            text.push_back(bytes[i]);
        return text;
    }

    TempDir work;
    TempDir config;
    int counter = -1;
    std::string reason;
    std::map<std::string, std::string> printed;
    std::vector<std::string> output;
};

TEST_F(RealDriverTest, ProbeReadsTheDigitizerThroughTheDriver)
{
    Play(ScenarioText(""));
    CliProcess cli({"probe"}, config.Path());
    ASSERT_EQ(0, cli.Finish(kRunLimit));
    EXPECT_EQ("2.003", cli.Value("firmware"));
    EXPECT_EQ("KX2861000042", cli.Value("serial"));
    EXPECT_EQ("5400", cli.Value("dpi"));
    EXPECT_EQ("1.000", cli.Value("hole"));
    EXPECT_EQ("0", cli.Value("plus"));
    bool listed = false;
    for (const std::string& line : cli.Lines())
        listed = listed || (line.find("\t6\t") != std::string::npos &&
                            line.find("LNX:USB#VID_2861&PID_0001#1-1#VIDEO0") != std::string::npos &&
                            line.find("2176x1944") != std::string::npos);
    EXPECT_TRUE(listed);
}

// The full log's search result, scanner frame and stuck flag of each first exposure.
std::vector<std::string> SearchRows(const std::string& log)
{
    std::vector<std::string> rows;
    std::istringstream lines(log);
    std::string line;
    std::getline(lines, line);  // the heading
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string time, result, counter, frame, stuck;
        fields >> time >> result >> counter >> frame >> stuck;
        rows.push_back(result + " " + frame + " " + stuck);
    }
    return rows;
}

// A reel whose second frame loses its first exposure, whose fourth stands off position and
// which jams at the fifth: the run the virtual digitizer gives when the program keeps up
// with it. Every still the digitizer sends arrives, in order, so the same frames are saved
// and the same drops counted and logged, and the jam is found.
TEST_F(RealDriverTest, CaptureRunsAsOnTheVirtualDigitizerThroughLostOffPositionAndStuckFrames)
{
    Play(ScenarioText("lost=1:1\noff_position=3\njam_at=5\njam_stills=9", 12));
    EXPECT_EQ(1, Capture());
    EXPECT_EQ("The film is stuck!", reason);
    // The virtual digitizer's five or six pictures: the stuck still that comes while the
    // jam stops the run is saved or not, on either digitizer.
    EXPECT_GE(counter, 5);
    EXPECT_LE(counter, 6);
    EXPECT_EQ(counter, CountFrameFiles(Plan()));
    EXPECT_EQ("0", printed.at("not_found"));
    EXPECT_EQ("1", printed.at("off_position"));
    EXPECT_EQ("1", printed.at("lost_exposures"));
    const std::vector<std::string> expected = {"2 0 0", "2 2 0", "-5 3 0", "2 4 0", "2 4 1", "2 4 1", "2 4 1"};
    EXPECT_EQ(expected, SearchRows(ReadWholeFile(config.File("ZUN/Kadrix/full.log"))));
    EXPECT_NE(std::string::npos, ReadWholeFile(config.File("ZUN/Kadrix/stuck.log")).find(" [ stuck! ] "));
    EXPECT_EQ(std::string::npos, LibraryLog().find("the driver dropped"));
}

// Taking the device off the bus mid-run ends the capture as a lost device, whether udev
// reports the removal (port switched off, udevd running) or not (interfaces unbound, no
// udevd), and keeps every frame saved so far; plugged back in, the digitizer answers again.
TEST_F(RealDriverTest, UnplugEndsTheCaptureAndReplugBringsTheDigitizerBack)
{
    using Cable = GuestMachine::Cable;
    for (const Cable cable : {Cable::PortOff, Cable::Deauthorize}) {
        SCOPED_TRACE(cable == Cable::PortOff ? "port off, udevd running" : "deauthorised, no udevd");
        if (cable == Cable::Deauthorize)
            GuestMachine::StopUdevd();
        Play(ScenarioText("", 400));
        fs::remove_all(Plan());
        EXPECT_EQ(1, Capture({}, [&](CliProcess& cli) {
                      ASSERT_TRUE(cli.WaitForLine("frame\t1", kRunLimit));
                      ASSERT_TRUE(GuestMachine::Unplug(cable));
                  }));
        EXPECT_EQ("USB is unplugged!", reason);
        EXPECT_GE(counter, 1);
        EXPECT_EQ(counter, CountFrameFiles(Plan()));
        ASSERT_TRUE(GuestMachine::PlugIn(cable));
        CliProcess probe({"probe"}, config.Path());
        EXPECT_EQ(0, probe.Finish(kRunLimit));
        EXPECT_EQ("2.003", probe.Value("firmware"));
    }
}

// The scenario's unplug: the model pulls its cable at a film frame and the device leaves
// the bus from its own side. The capture ends as a lost device with every frame before that
// one saved, as on the virtual digitizer in process; plugged back in, it answers again.
TEST_F(RealDriverTest, TheScenariosUnplugEndsTheCaptureWithEveryFrameBeforeIt)
{
    Play(ScenarioText("unplug_at=6", 40));
    EXPECT_EQ(1, Capture());
    EXPECT_EQ("USB is unplugged!", reason);
    EXPECT_EQ(6, counter);
    EXPECT_EQ(std::vector<int>({0, 1, 2, 3, 4, 5}), FrameNumbers(Plan()));
    ASSERT_TRUE(GuestMachine::PlugBackIn()) << "the digitizer did not come back";
    CliProcess probe({"probe"}, config.Path());
    EXPECT_EQ(0, probe.Finish(kRunLimit));
    EXPECT_EQ("2.003", probe.Value("firmware"));
}

// A device whose pan/tilt reads the driver answers from its cache can not carry the
// private channel: the library refuses it with a reason instead of guessing.
TEST_F(RealDriverTest, CachedPanTiltReadsRefuseTheDigitizerWithAReason)
{
    Play(ScenarioText("", 12, "auto_update=0"));
    CliProcess cli({"probe"}, config.Path());
    EXPECT_NE(0, cli.Finish(kRunLimit));
    EXPECT_NE(std::string::npos, LibraryLog().find("answers pan/tilt reads from the driver's cache")) << LibraryLog();
}

std::unique_ptr<V4l2Camera> OpenCamera()
{
    return V4l2Camera::Open(std::make_shared<SystemV4l2Io>(), GuestMachine::DevicePath(), L"LNX:USB#VID_2861&PID_0001");
}

// Both stream formats at the still size arrive whole, with the status block where the
// digitizer puts it.
TEST_F(RealDriverTest, BothFormatsCarryTheStatusBlock)
{
    Play(ScenarioText(""));
    for (const uint32_t subtype : {kSubtypeMJPG, kSubtypeUYVY}) {
        SCOPED_TRACE(subtype == kSubtypeMJPG ? "MJPG" : "UYVY");
        std::unique_ptr<V4l2Camera> camera = OpenCamera();
        ASSERT_TRUE(camera);
        camera->Formats();
        ASSERT_EQ(S_OK, camera->SelectFormat({kStillWidth, kStillHeight, subtype}));
        FrameCollector frames;
        ASSERT_EQ(S_OK, camera->StartStreaming(frames.Sink()));
        ASSERT_TRUE(frames.WaitFor(2, std::chrono::seconds(60)));
        camera->StopStreaming();
        const std::vector<uint8_t> frame = frames.First();
        const uint8_t* block = nullptr;
        if (subtype == kSubtypeUYVY) {
            ASSERT_EQ(size_t(kStillWidth) * kStillHeight * 2, frame.size());
            block = frame.data() + size_t(kStillWidth) * (kStillHeight - 1) * 2;
        } else {
            ASSERT_GT(frame.size(), StatusTrailer::kBytes);
            EXPECT_EQ(0xFF, frame[0]);
            EXPECT_EQ(0xD8, frame[1]);
            block = frame.data() + frame.size() - StatusTrailer::kBytes;
        }
        const StatusTrailer status = StatusTrailer::Read(block);
        EXPECT_EQ(StatusTrailer::kNoExposureType, status.exposureType);
        EXPECT_EQ(StatusTrailer::FilmPresent, status.sensor);
    }
}

// The standard properties through the driver are the model's, as the library reads and
// sets them on the virtual digitizer in process: the same ranges, defaults and clamping,
// with the exposure in the driver's 100 µs units (the model's powers of two of seconds).
// What was set is the model's: after a replug the driver reads it from the device again.
TEST_F(RealDriverTest, StandardPropertiesAreTheModelsThroughTheDriver)
{
    constexpr int kExposure = 0;
    constexpr int32_t kManual = 2;
    const std::string text = ScenarioText("");
    Play(text);
    DigitizerModel inProcess(Scenario::Parse(text));
    std::unique_ptr<V4l2Camera> camera = OpenCamera();
    ASSERT_TRUE(camera);
    for (int index = 0; index <= 4; ++index) {
        SCOPED_TRACE("property " + std::to_string(index));
        CameraRange range, expected;
        ASSERT_EQ(S_OK, camera->GetPropertyRange(index, &range));
        ASSERT_EQ(S_OK, inProcess.GetPropertyRange(index, &expected));
        if (index == kExposure)
            expected = CameraRange{1, 10000, 1, 156, expected.caps};  // 2^-13 s to 1 s, 1/64 s
        EXPECT_EQ(expected.minimum, range.minimum);
        EXPECT_EQ(expected.maximum, range.maximum);
        EXPECT_EQ(expected.step, range.step);
        EXPECT_EQ(expected.defaultValue, range.defaultValue);
        EXPECT_EQ(expected.caps, range.caps);
    }
    struct Case {
        const char* name;
        int index;
        int32_t set, read;            // through the driver
        int32_t modelSet, modelRead;  // in process
    };
    const Case cases[] = {
        {"exposure 70 ms, held as 1/16 s", kExposure, 700, 625, -4, -4},
        {"zoom beyond its maximum", 1, 50, 10, 50, 10},
        {"focus", 2, 200, 200, 200, 200},
        {"iris", 3, 3, 3, 3, 3},
        {"gain", 4, 255, 255, 255, 255},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(S_OK, camera->SetProperty(c.index, c.set, kManual)) << c.name;
        EXPECT_EQ(S_OK, inProcess.SetProperty(c.index, c.modelSet)) << c.name;
    }
    camera.reset();
    ASSERT_TRUE(GuestMachine::Replug());
    camera = OpenCamera();
    ASSERT_TRUE(camera);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t value = -1, modelValue = -1, flags = 0;
        EXPECT_EQ(S_OK, camera->GetProperty(c.index, &value, &flags));
        EXPECT_EQ(c.read, value);
        EXPECT_EQ(S_OK, inProcess.GetProperty(c.index, &modelValue));
        EXPECT_EQ(c.modelRead, modelValue);
    }
}

// Reads of the private channel through the driver: each answer echoes its code. The
// rate is printed for the record, never judged here.
TEST_F(RealDriverTest, PrivateReadsEchoTheirCodeThroughTheDriver)
{
    Play(ScenarioText(""));
    std::unique_ptr<V4l2Camera> camera = OpenCamera();
    ASSERT_TRUE(camera);
    ASSERT_EQ(S_OK, camera->PutPanTilt(0x000B, 23, 2));  // private mode
    constexpr int kRounds = 300;
    int echoed = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i) {
        const int32_t code = i % 2 ? 0x0001 : 0x0101;  // firmware, resolution
        int32_t pan = -1, tilt = -1, flags = 0;
        ASSERT_EQ(S_OK, camera->PutPanTilt(0, code, 2));
        ASSERT_EQ(S_OK, camera->GetPanTilt(&pan, &tilt, &flags));
        echoed += pan == code && tilt == (code == 0x0001 ? 0x2003 : 5400);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(kRounds, echoed);
    std::printf("private round trips through uvcvideo: %.0f per second\n", kRounds / seconds);
    EXPECT_EQ(std::string::npos, GuestMachine::DeviceLog().find("LOST control data"));
}

// Update mode through the driver: the digitizer turns into its drive and leaves the bus as
// a camera; once the loader took the package it comes back by itself with the package's
// firmware. The drive is the virtual digitizer's folder, written here as the program
// writes it: as a USB drive of the guest it does not exist.
TEST_F(RealDriverTest, UpdateModeLeavesTheBusAndComesBackWithTheNewFirmware)
{
    const std::string drive = GuestMachine::SharedFolder() + "/drive";
    Play(ScenarioText("") + "[drive]\nfolder=" + drive + "\n");
    {
        std::unique_ptr<V4l2Camera> camera = OpenCamera();
        ASSERT_TRUE(camera);
        ASSERT_EQ(S_OK, camera->PutPanTilt(0x000B, 23, 2));  // private mode
        ASSERT_EQ(S_OK, camera->PutPanTilt(0x0070, 1, 2));   // update mode
    }
    ASSERT_TRUE(GuestMachine::WaitForDevice(false)) << "the camera stayed on the bus";
    WriteTar(drive + "/volume/update.tar", UpdatePackageEntries("V2.010"));
    ASSERT_TRUE(GuestMachine::WaitForDevice(true)) << "the digitizer did not come back";
    CliProcess probe({"probe"}, config.Path());
    EXPECT_EQ(0, probe.Finish(kRunLimit));
    EXPECT_EQ("2.010", probe.Value("firmware"));
}

}  // namespace
