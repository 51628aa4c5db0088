// Device-side handshakes and faults: calibration, power button, cleaning, unplug
// while streaming, update mode, and stopping the stream at any moment.
#include "DeviceFixture.h"
#include "ParamName.h"
#include "TestTar.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Polls (generously) until the condition holds.
bool Eventually(const std::function<bool()>& condition, std::chrono::seconds timeout = 30s)
{
    // The condition is polled every 5 ms. One last check after the deadline counts a condition
    // that turned true just as time ran out.
    auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(5ms);
    }
    return condition();
}

// A cleaning run lasts this many preview frames.
constexpr size_t kCleaningFrames = DigitizerModel::kCleaningMs / DigitizerModel::kPreviewPeriodMs;

// Hotplug events are counted in atomics, so tests can poll them with Eventually while the model
// reports them.
class FaultTest : public DeviceFixture {
protected:
    void OpenStreaming(const std::string& scenario = "")
    {
        Open(scenario);
        // The listener is set before the stream starts, so no event is missed, and every event
        // must carry this one device name.
        m_model->SetHotplugListener([this](const std::wstring& name, bool arrived) {
            EXPECT_EQ(name, L"SIM:USB#VID_2861&PID_0001#VIRTUAL0");
            (arrived ? m_arrivals : m_removals)++;
        });
        EnterPrivateMode();
        StartStream(1088, 972, kSubtypeUYVY);
    }
    // Waits for a frame, sent after the frames seen so far, whose status block passes.
    bool NextTrailer(const std::function<bool(const StatusTrailer&)>& test)
    {
        // Counting starts at the frames already seen, so a status block that came before this call
        // can never satisfy a new step of a handshake. The test runs under the collector's lock,
        // so it must not call Count or Frames.
        size_t from = m_frames.Count();
        return m_frames.WaitFor([&](const auto& frames) {
            for (size_t i = from; i < frames.size(); ++i)
                if (test(TrailerOf(frames[i])))
                    return true;
            return false;
        });
    }
    // Waits until this many more frames have come, however slowly they come: the model's
    // timed work advances one frame period with each frame, not with the clock.
    bool FramesPass(size_t count)
    {
        // This waits frame by frame, each wait with its own 60 s limit, so a slow but steady
        // stream never times out. With 10 frames seen, FramesPass(3) waits for frames 11, 12 and
        // 13 in turn.
        size_t until = m_frames.Count() + count;
        for (size_t seen = m_frames.Count(); seen < until; seen = m_frames.Count())
            if (!m_frames.WaitForCount(seen + 1))
                return false;
        return true;
    }
    int32_t ReadValue(int32_t code)
    {
        // A failed read records a failure and returns -1.
        int32_t value = -1;
        EXPECT_TRUE(Read(code, &value)) << "code " << code;
        return value;
    }

    std::atomic<int> m_arrivals{0};
    std::atomic<int> m_removals{0};
};

// command is the code written, bit is the flag expected in the status block's calibration field,
// and result is the value expected when 0x00FE is read.
struct CalibrationCase {
    int32_t command;
    uint8_t bit;
    int32_t result;
};
// gtest uses this to print the parameter in failure messages.
void PrintTo(const CalibrationCase& c, std::ostream* os)
{
    *os << "command " << c.command << " bit " << int(c.bit) << " result " << c.result;
}

class CalibrationHandshake : public FaultTest, public ::testing::WithParamInterface<CalibrationCase> {};

// The program's step machine: 0, wait clear, 1, wait set, read the result, 0, wait clear.
TEST_P(CalibrationHandshake, BitAndResultCode)
{
    const CalibrationCase& c = GetParam();
    // The scenario gives results only for 0x0131 and 0x0136. The cases for 0x0130 and 0x0132
    // expect 0.
    OpenStreaming("[faults]\ncalibration = 0x0131:1025, 0x0136:513\n");
    Write(c.command, 0);
    ASSERT_TRUE(NextTrailer([&](const StatusTrailer& t) { return !(t.calibration & c.bit); }));
    Write(c.command, 1);
    // The waits come one after another, so busy must show after the set and before the done bit.
    ASSERT_TRUE(NextTrailer([&](const StatusTrailer& t) { return (t.transport & StatusTrailer::kBusyBit) != 0; }));
    ASSERT_TRUE(NextTrailer([&](const StatusTrailer& t) { return (t.calibration & c.bit) != 0; }));
    EXPECT_EQ(ReadValue(0x00FE), c.result);
    Write(c.command, 0);
    // The final wait needs every calibration bit clear, not only this case's bit.
    ASSERT_TRUE(NextTrailer([&](const StatusTrailer& t) { return t.calibration == 0; }));
}

INSTANTIATE_TEST_SUITE_P(Steps, CalibrationHandshake,
                         ::testing::Values(CalibrationCase{0x0130, 0x01, 0}, CalibrationCase{0x0131, 0x02, 1025},
                                           CalibrationCase{0x0132, 0x04, 0}, CalibrationCase{0x0136, 0x08, 513}),
                         ParamName());

// A re-send after a failed result clears the bit until the new answer, which carries
// the result the control window chose over the scenario's.
TEST_F(FaultTest, CalibrationResendWaitsForTheNewAnswer)
{
    OpenStreaming("[faults]\ncalibration = 0x0131:1025\n");
    Write(0x0131, 1);
    // The first answer carries the scenario's 1025. SetCalibrationResult then replaces it for the
    // next send.
    ASSERT_TRUE(NextTrailer([](const StatusTrailer& t) { return (t.calibration & 0x02) != 0; }));
    EXPECT_EQ(1025, ReadValue(0x00FE));
    m_model->SetCalibrationResult(513);
    Write(0x0131, 1);
    // The bit has to drop before the new answer counts, so the old 1025 can not pass as the
    // re-send's result.
    ASSERT_TRUE(NextTrailer([](const StatusTrailer& t) { return (t.calibration & 0x02) == 0; }));
    ASSERT_TRUE(NextTrailer([](const StatusTrailer& t) { return (t.calibration & 0x02) != 0; }));
    EXPECT_EQ(513, ReadValue(0x00FE));
}

TEST_F(FaultTest, PowerButtonAnswerNoKeepsTheDeviceYesUnplugsIt)
{
    OpenStreaming();
    m_model->PressPowerButton();
    ASSERT_TRUE(NextTrailer([](const StatusTrailer& t) { return (t.transport & StatusTrailer::kPowerButtonBit) != 0; }));
    Write(0x0004, 0);
    // Answering 0 only clears the flag. Answering 1 to a second press removes the device, exactly
    // once.
    ASSERT_TRUE(NextTrailer([](const StatusTrailer& t) { return !(t.transport & StatusTrailer::kPowerButtonBit); }));
    EXPECT_EQ(m_removals, 0);
    m_model->PressPowerButton();
    Write(0x0004, 1);
    // The removal is polled rather than expected at once.
    EXPECT_TRUE(Eventually([&] { return m_removals == 1; }));
    EXPECT_FALSE(m_model->Plugged());
}

TEST_F(FaultTest, CleaningRunsTheTransportUntilItStops)
{
    OpenStreaming("[film]\nloaded = 0\n");
    Write(0x1100, 1);
    int32_t control = ReadValue(0x1100);
    // With no film loaded, writing 1 to 0x1100 reads back with bit 0x0001 set and 0x8000 clear,
    // and 0x1000 reads 1.
    EXPECT_EQ(control & 0x0001, 1);
    EXPECT_EQ(control & 0x8000, 0);
    EXPECT_EQ(ReadValue(0x1000), 1);
    // The model's timed work advances per frame, so the wait is counted in frames, with two more
    // than the cleaning run lasts.
    ASSERT_TRUE(FramesPass(kCleaningFrames + 2));
    EXPECT_EQ(ReadValue(0x1100) & 1, 0);
    EXPECT_EQ(ReadValue(0x1000), 0);
}

// Up to firmware 0x100B the status bits are what tells the program the transport stopped.
TEST_F(FaultTest, CleaningOnOldFirmwareReadsAsRunningUntilItEnds)
{
    OpenStreaming("[device]\nfirmware = 0x100B\n[film]\nloaded = 0\n");
    // A block reads as stopped when either of the sensor's two low bits or any moved bit is set.
    const auto stopped = [](const StatusTrailer& t) {
        return (t.sensor & 0x03) != 0 || (t.transport & StatusTrailer::kMovedBits) != 0;
    };
    ASSERT_TRUE(NextTrailer(stopped)) << "an empty gate reads as stopped";
    Write(0x1100, 1);
    ASSERT_TRUE(NextTrailer([&](const StatusTrailer& t) { return !stopped(t); })) << "cleaning runs";
    ASSERT_TRUE(FramesPass(kCleaningFrames));
    EXPECT_TRUE(NextTrailer(stopped)) << "and ends";
}

TEST_F(FaultTest, UnplugWhileStreamingEndsTheStreamAndFiresOnce)
{
    OpenStreaming();
    ASSERT_TRUE(m_frames.WaitForCount(3));
    m_model->Unplug();
    // The second Unplug finds the model already unplugged and must fire no second removal.
    m_model->Unplug();
    ASSERT_TRUE(Eventually([&] { return m_removals == 1; }));
    EXPECT_FALSE(m_model->Streaming());
    size_t frames = m_frames.Count();
    std::this_thread::sleep_for(50ms);
    m_device->StopStreaming();
    // No frame may come after the stream ended with the unplug, even after a 50 ms wait and an
    // explicit stop.
    EXPECT_EQ(m_frames.Count(), frames);
    EXPECT_EQ(m_removals, 1);
    m_model->PlugIn();
    // The arrival is checked without polling, so PlugIn reports it before it returns.
    EXPECT_EQ(m_arrivals, 1);
    ASSERT_EQ(m_device->StartStreaming(m_frames.Sink()), S_OK);
    EXPECT_TRUE(m_frames.WaitForCount(frames + 2));
}

TEST_F(FaultTest, ScenarioUnplugsAtAFrame)
{
    OpenStreaming("[faults]\nunplug_at = 2\n");
    // Writing 2 to 0x0002 starts the stills. With unplug_at = 2 the last still belongs to frame 1,
    // so frames 0 and 1 went out.
    Write(0x0002, 2);
    ASSERT_TRUE(Eventually([&] { return m_removals == 1; }));
    std::vector<StatusTrailer> stills = Stills(Trailers(m_frames.Frames()));
    ASSERT_FALSE(stills.empty());
    EXPECT_EQ(stills.back().frameNumber, 1);
}

TEST_F(FaultTest, ScenarioUnplugsWhenACalibrationCommandStarts)
{
    OpenStreaming("[faults]\ncalibration_unplug = 0x0132\n");
    Write(0x0131, 1);
    // Writing 0 to the named command, or starting another command, does not unplug.
    Write(0x0132, 0);
    EXPECT_EQ(m_removals, 0) << "only the start of the named command";
    Write(0x0132, 1);
    ASSERT_TRUE(Eventually([&] { return m_removals == 1; }));
    m_model->PlugIn();
    EnterPrivateMode();
    Write(0x0132, 1);
    // After the plug-in, private mode is entered again, and the same start no longer unplugs: the
    // fault fires once.
    EXPECT_TRUE(m_model->Plugged()) << "once";
}

TEST_F(FaultTest, StopAndRestartAtAnyMoment)
{
    OpenStreaming();
    for (int round = 0; round < 20; ++round) {
        // Sleeps of 0 to 3 ms stop the stream at different points of the frame cycle. Once
        // StopStreaming returns, no frame may come within the next millisecond.
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 4));
        m_device->StopStreaming();
        size_t frames = m_frames.Count();
        std::this_thread::sleep_for(1ms);
        EXPECT_EQ(m_frames.Count(), frames);
        ASSERT_EQ(m_device->StartStreaming(m_frames.Sink()), S_OK);
    }
    // Stopping from inside the sink returns; no frame follows.
    std::atomic<int> calls{0};
    // A sink that stops the stream from inside its own call must get that call back, and it gets
    // exactly one call.
    ASSERT_EQ(m_device->StartStreaming([&](const uint8_t*, size_t) {
        ++calls;
        m_device->StopStreaming();
    }), S_OK);
    ASSERT_TRUE(Eventually([&] { return !m_model->Streaming(); }));
    EXPECT_EQ(calls, 1);
}

// A still the stream stopped before it went out is exposed again, so a host that stops
// and restarts the stream (as a mode switch does) misses no exposure of any frame.
TEST_F(FaultTest, StopAndRestartDuringCaptureLosesNoExposure)
{
    // The large film keeps the reel from running out during the rounds.
    OpenStreaming("[film]\nframes = 100000\n");
    Write(0x0002, 2);
    // Stops at every moment of the cycle; every fifth one waits for a frame first, so the
    // stills come however slowly this machine renders them.
    for (int round = 0; round < 40 || Stills(Trailers(m_frames.Frames())).size() <= 40; ++round) {
        ASSERT_LT(round, 1000);
        const size_t before = m_frames.Count();
        // Rounds wait 0, 3, 6, 9 and 12 ms. Every fifth round also waits for a new frame, so
        // stills keep coming on a slow machine.
        std::this_thread::sleep_for(std::chrono::milliseconds(3 * (round % 5)));
        if (round % 5 == 4) {
            ASSERT_TRUE(Eventually([&] { return m_frames.Count() > before; }));
        }
        m_device->StopStreaming();
        ASSERT_EQ(m_device->StartStreaming(m_frames.Sink()), S_OK);
    }
    m_device->StopStreaming();
    const std::vector<StatusTrailer> stills = Stills(Trailers(m_frames.Frames()));
    ASSERT_GT(stills.size(), 40u);
    // The stills of each frame come as types 1, 0, 2, and a type 2 still ends its frame. Stills go
    // (5,1), (5,0), (5,2), (6,1) as (frame, type).
    static constexpr uint8_t kNextType[3] = {2, 0, 1};  // after 0 comes 2, after 1 comes 0, after 2 comes 1
    for (size_t i = 1; i < stills.size(); ++i) {
        const StatusTrailer& before = stills[i - 1];
        const StatusTrailer& after = stills[i];
        // This also keeps the index into kNextType in range.
        ASSERT_LT(before.exposureType, 3);
        EXPECT_EQ(kNextType[before.exposureType], after.exposureType) << "still " << i;
        EXPECT_EQ(before.frameNumber + (before.exposureType == 2 ? 1 : 0), after.frameNumber) << "still " << i;
    }
}

TEST_F(FaultTest, UpdateModeShowsTheDriveAndComesBackWithTheNewVersion)
{
    OpenStreaming();
    // Writing 1 to 0x0070 takes the device off the bus, with one removal, and shows its drive.
    Write(0x0070, 1);
    ASSERT_TRUE(Eventually([&] { return m_removals == 1; }));
    const VirtualDrive& drive = m_model->Drive();
    fs::path volume = drive.VolumeFolder();
    EXPECT_TRUE(fs::exists(volume / "Kadrix.dat"));
    std::ifstream table(drive.MountTable());
    std::string line;
    ASSERT_TRUE(std::getline(table, line));
    std::string mountPoint = volume.string();
    EXPECT_NE(line.find(mountPoint), std::string::npos);
    EXPECT_NE(line.find("vfat /dev/vkadrix0"), std::string::npos);
    std::ifstream removable(fs::path(drive.SysRoot()) / "dev/block/0:77/removable");
    std::getline(removable, line);
    EXPECT_EQ(line, "1");

    // Written as the program writes it: under another name, then renamed.
    WriteTar(volume / "update.part", {{"firmware/KX.ver", "MODELNAME=KADRIX\nVERSION=V2.010\n"}});
    // For 500 ms the file under another name must bring no arrival.
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(m_arrivals, 0) << "a file under another name is no package";
    fs::rename(volume / "update.part", volume / "update.tar");
    ASSERT_TRUE(Eventually([&] { return m_arrivals == 1; }));
    // Once the package is taken the device comes back, and the mount table is gone.
    EXPECT_FALSE(fs::exists(drive.MountTable()));
    m_device->StopStreaming();
    // The stream is stopped and private mode entered again before the firmware read, as after any
    // plug-in.
    EnterPrivateMode();
    EXPECT_EQ(ReadValue(0x0001), 0x200A);
}

TEST_F(FaultTest, UpdateCancelBringsTheDeviceBackUnchanged)
{
    OpenStreaming("[device]\nfirmware = 0x2003\n");
    Write(0x0070, 1);
    ASSERT_TRUE(Eventually([&] { return m_removals == 1; }));
    // Register 0x0070 reads 1 while update mode lasts.
    EXPECT_EQ(1, m_model->Register(0x0070));
    fs::path volume = m_model->Drive().VolumeFolder();
    // An empty UpdateCancel.dat ends update mode. The device returns with the drive unmounted, its
    // volume folder removed and the firmware unchanged.
    std::ofstream(volume / "UpdateCancel.dat").close();
    ASSERT_TRUE(Eventually([&] { return m_arrivals == 1; }));
    EXPECT_FALSE(m_model->Drive().Mounted());
    EXPECT_FALSE(fs::exists(volume));
    m_device->StopStreaming();
    EnterPrivateMode();
    EXPECT_EQ(ReadValue(0x0001), 0x2003);
    EXPECT_EQ(ReadValue(0x0070), 0);
}

TEST_F(FaultTest, RefusedUpdateModeKeepsTheDeviceAsItWas)
{
    OpenStreaming("[device]\nfirmware = 0x2003\n[faults]\nupdate_refuse = 1\n");
    // update_refuse fails only the first request. The stream goes on, nothing is removed or
    // mounted, and the next request is taken.
    EXPECT_NE(S_OK, m_device->PutPanTilt(0x0070, 1, 2)) << "the first request is refused";
    EXPECT_TRUE(FramesPass(3)) << "the device goes on streaming";
    EXPECT_EQ(0, m_removals.load());
    EXPECT_FALSE(m_model->Drive().Mounted());
    EXPECT_EQ(ReadValue(0x0070), 0);
    Write(0x0070, 1);
    ASSERT_TRUE(Eventually([&] { return m_removals == 1; })) << "the next request is taken";
    EXPECT_TRUE(m_model->Drive().Mounted());
}

TEST_F(FaultTest, DeviceThatStaysAwayComesBackWhenPluggedIn)
{
    OpenStreaming("[device]\nfirmware = 0x2003\n[faults]\nupdate_stay = 1\n");
    Write(0x0070, 1);
    ASSERT_TRUE(Eventually([&] { return m_removals == 1; }));
    WriteTar(fs::path(m_model->Drive().VolumeFolder()) / "update.tar", UpdatePackageEntries("V2.010"));
    // The loader has taken the package once update mode is over.
    ASSERT_TRUE(Eventually([&] { return m_model->Register(0x0070) == 0; }));
    EXPECT_FALSE(m_model->Plugged()) << "the device stays away";
    EXPECT_EQ(0, m_arrivals.load());
    m_model->PlugIn();
    ASSERT_TRUE(Eventually([&] { return m_arrivals == 1; }));
    m_device->StopStreaming();
    EnterPrivateMode();
    EXPECT_EQ(ReadValue(0x0001), 0x200A);
}

TEST_F(FaultTest, UpdateDriveMountPointIsEscapedAsTheKernelWritesIt)
{
    // Open alone is used here, so there is no stream and no hotplug listener, and the drive
    // folder's name holds a space.
    Open("[drive]\nfolder = " + (m_folder / "my drive").string() + "\n");
    EnterPrivateMode();
    Write(0x0070, 1);
    ASSERT_TRUE(Eventually([&] { return m_model->Drive().Mounted(); }));
    std::ifstream table(m_model->Drive().MountTable());
    std::string line;
    ASSERT_TRUE(std::getline(table, line));
    // The space is written as \040, and the raw name with the space must not appear anywhere on
    // the line.
    const std::string escaped = (m_folder / "my\\040drive" / "volume").string();
    EXPECT_NE(line.find(escaped), std::string::npos) << line;
    EXPECT_EQ(line.find("my drive"), std::string::npos) << line;
}

}  // namespace
