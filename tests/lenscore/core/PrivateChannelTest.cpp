/*
 * Tests the private command channel built on a scripted FakeCameraDevice. ExtensionProperties
 * attaches to the device and does register reads and writes as put_PanTilt and get_PanTilt
 * exchanges. ExtensionCommands builds composite operations on those exchanges, and CommandThread
 * sends entries pushed to CommandQueue in the background. The device records every exchange as
 * text, so tests compare the trace, return values, outputs and captured log lines. Open sets the
 * clock scale and device kind, attaches, then clears attach traffic and the log. TearDown stops
 * the command thread before detaching.
 */
#include "CommandQueue.h"
#include "CommandThread.h"
#include "ExposureTable.h"
#include "ExtensionCommands.h"
#include "ExtensionProperties.h"
#include "FakeCameraDevice.h"
#include "LenscoreClock.h"
#include "LenscoreGlobals.h"
#include "LibraryLogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace {

using Trace = std::vector<std::string>;

// A write of value v to register r is traced as Put(r, v). A read of r is Put(0, r) followed by
// Answer(r, value). For example, reading register 1 holding 0x2005 traces Put(0, 1) then Answer(1,
// 0x2005).
std::string Put(int pan, int tilt) { return "put_PanTilt " + std::to_string(pan) + " " + std::to_string(tilt); }
std::string Answer(int pan, int tilt) { return "get_PanTilt " + std::to_string(pan) + " " + std::to_string(tilt); }

// A digitizer of the given kind attached to a property set, with the attach traffic cleared.
class PrivateChannel : public ::testing::Test {
protected:
    void Open(FakeCameraDevice::Script script = {}, int32_t kind = 6)
    {
        // Scales the library clock to 0.01 for the test; TearDown returns it to 1.0.
        LenscoreClock::SetScale(0.01);
        LenscoreGlobals::SetDeviceKind(kind);
        device_ = std::make_unique<FakeCameraDevice>(std::move(script));
        ASSERT_EQ(properties_.Attach(device_.get()), 1);
        // Clearing the trace and log after Attach leaves each test only its own exchanges.
        device_->ClearTrace();
        log_.Clear();
    }
    void TearDown() override
    {
        // The command thread is stopped before the channel detaches, so no queued send runs
        // against a detached device.
        CommandThread::Stop();
        properties_.Detach();
        LenscoreClock::SetScale(1.0);
    }

    // Waits (generously) until the command thread has sent this many exchanges.
    Trace WaitForTrace(size_t lines)
    {
        // Polls every 2 ms for at most 2000 rounds, about 4 seconds, then returns whatever trace
        // exists. A missing exchange fails the comparison instead of hanging.
        for (int i = 0; i < 2000 && device_->Trace().size() < lines; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return device_->Trace();
    }

    LibraryLogCapture log_;
    std::unique_ptr<FakeCameraDevice> device_;
    ExtensionProperties properties_;
    // Declared after properties_, so properties_ is constructed first and can be bound by
    // reference here.
    ExtensionCommands commands_{properties_};
};

TEST_F(PrivateChannel, AttachSwitchesToPrivateModeAndReadsVersionAndDpi)
{
    LenscoreGlobals::SetDeviceKind(7);
    FakeCameraDevice::Script script;
    script.registers = {{0x0001, 0x2005}, {0x0101, 5400}};
    FakeCameraDevice device(script);
    ExtensionProperties properties;
    // Attaching to null returns 0; a real device returns 1.
    EXPECT_EQ(properties.Attach(nullptr), 0);
    ASSERT_EQ(properties.Attach(&device), 1);
    // put_Roll 23 enters private mode, then two reads follow. Register 1 gives firmware 0x2005,
    // and register 0x101 (257) gives dpi 5400.
    EXPECT_EQ(device.Trace(), (Trace{"put_Roll 23", Put(0, 1), Answer(1, 0x2005), Put(0, 257), Answer(257, 5400)}));
    EXPECT_EQ(properties.firmwareVersion, 0x2005);
    EXPECT_EQ(properties.dpi, 5400);
    properties.Detach();
    // After Detach, exchanges fail with E_FAIL, but the firmware version read at attach stays.
    EXPECT_EQ(properties.PrivateCommand_Set(2, 1), E_FAIL);
    EXPECT_EQ(properties.firmwareVersion, 0x2005);  // kept across a detach
}

TEST_F(PrivateChannel, RollFailureFallsBackToCode11)
{
    FakeCameraDevice::Script script;
    script.rollFails = true;
    Open(script);
    EXPECT_EQ(properties_.PrivateMode(), S_OK);
    // When put_Roll fails, PrivateMode writes 23 to register 11 instead, still returns S_OK, and
    // logs one line.
    EXPECT_EQ(device_->Trace(), (Trace{Put(11, 23)}));
    EXPECT_EQ(log_.Lines(), (Trace{"PrivateMode(): put_Roll() failed"}));
}

TEST_F(PrivateChannel, GateRefusesSilently)
{
    struct Case {
        int32_t kind;
        bool terminal;
    };
    // Kinds 0, 1, 5 and 9 with a camera terminal, and kind 6 without one. Each must refuse every
    // call with no exchange and no log line.
    for (Case c : {Case{0, true}, Case{1, true}, Case{5, true}, Case{9, true}, Case{6, false}}) {
        FakeCameraDevice::Script script;
        script.cameraTerminal = c.terminal;
        Open(script, c.kind);
        int32_t value = 77;
        EXPECT_EQ(properties_.PrivateMode(), E_FAIL);
        EXPECT_EQ(properties_.PrivateCommand_Set(0x0116, 1), E_FAIL);
        EXPECT_EQ(properties_.PrivateCommand_Get(0x0280, &value), E_FAIL);
        EXPECT_EQ(commands_.SetEv(0, 0), 0);
        // The refused read must leave its output at 77.
        EXPECT_EQ(value, 77);
        EXPECT_TRUE(device_->Trace().empty()) << c.kind;
        EXPECT_TRUE(log_.Lines().empty()) << c.kind;
        // Detach each round, since the next Open attaches again.
        properties_.Detach();
    }
}

TEST_F(PrivateChannel, WrongEchoFailsWithTwoLogLinesAndKeepsTheOutput)
{
    FakeCameraDevice::Script script;
    // echoOffset 1 makes the answer's pan 641 instead of the 640 (0x280) asked for. The mismatch
    // fails the read, keeps 42 in the output, and logs a header line plus a tab-indented detail
    // line.
    script.echoOffset = 1;
    script.registers = {{0x0280, 6}};
    Open(script);
    int32_t value = 42;
    EXPECT_EQ(properties_.PrivateCommand_Get(0x0280, &value), E_FAIL);
    EXPECT_EQ(value, 42);
    EXPECT_EQ(log_.Lines(), (Trace{"PrivateCommand_Get():", "\t EXTENSION_GET(pan: 640) != get_PanTilt(pan: 641, tilt: 6)"}));
}

TEST_F(PrivateChannel, ExchangeFailuresAreLogged)
{
    FakeCameraDevice::Script script;
    script.failingWrites = {0x0116};
    script.failingReads = {0x0200};
    Open(script);
    int32_t value = 0;
    EXPECT_EQ(properties_.PrivateCommand_Set(0x0116, 5), E_FAIL);
    EXPECT_EQ(properties_.PrivateCommand_Get(0x0200, &value), E_FAIL);
    // The logged codes appear in decimal: 0x116 as 278 and 0x200 as 512.
    EXPECT_EQ(log_.Lines(), (Trace{"PrivateCommand_Set(): put_PanTilt(pan: 278, tilt: 5) FAILED",
                                   "PrivateCommand_Get(): put_PanTilt(pan: EXTENSION_GET, tilt: 512) FAILED"}));
    log_.Clear();
    properties_.Detach();
    // getFails makes the answer step itself fail, which is logged as a third message form.
    script.getFails = true;
    Open(script);
    EXPECT_EQ(properties_.PrivateCommand_Get(0x0280, &value), E_FAIL);
    EXPECT_EQ(log_.Lines(), (Trace{"PrivateCommand_Get(): get_PanTilt() FAILED"}));
}

// What each composite operation puts on the wire and what it returns.
TEST_F(PrivateChannel, CompositeEncodingsAndClamps)
{
    struct Case {
        const char* name;
        std::function<int32_t(ExtensionCommands&)> call;
        int32_t result;
        Trace wire;
    };
    // SetEv sends the clamped EV plus 128, adding 256 for auto. 127 and 121 clamp to 120, giving
    // 248. -200 clamps to -127, giving 1. 0 with auto gives 384. SetCmd117 and SetCaptureStart
    // pack two bytes with the same clamp-plus-128 rule: -1 gives high byte 0x7F, 500 gives 0xF8,
    // and -300/300 give 0x01 and 0xF8. Pair writes split 32 bits into high then low halves. Serial
    // text goes two characters per register, first in the high byte, padded with zeros through
    // register 10.
    const Case cases[] = {
        {"SetEv 127", [](auto& c) { return c.SetEv(127, 0); }, 1, {Put(0x116, 248)}},
        {"SetEv 121", [](auto& c) { return c.SetEv(121, 0); }, 1, {Put(0x116, 248)}},
        {"SetEv 120", [](auto& c) { return c.SetEv(120, 0); }, 1, {Put(0x116, 248)}},
        {"SetEv -200", [](auto& c) { return c.SetEv(-200, 0); }, 1, {Put(0x116, 1)}},
        {"SetEv 0 auto", [](auto& c) { return c.SetEv(0, 1); }, 1, {Put(0x116, 384)}},
        {"SetCmd117", [](auto& c) { return c.SetCmd117(-1, 5); }, 1, {Put(0x117, 0x7F05)}},
        {"SetCmd117 clamp", [](auto& c) { return c.SetCmd117(500, 0); }, 1, {Put(0x117, 0xF800)}},
        {"SetCaptureStart 0", [](auto& c) { return c.SetCaptureStart(0, 0); }, 1, {Put(0x2000, 0x8080)}},
        {"SetCaptureStart clamp", [](auto& c) { return c.SetCaptureStart(-300, 300); }, 1, {Put(0x2000, 0x01F8)}},
        {"SetDpi", [](auto& c) { return c.SetDpi(5400); }, 1, {Put(0x101, 5400)}},
        {"SetScanMode", [](auto& c) { return c.SetScanMode(2); }, 1, {Put(0x2, 2)}},
        {"SetPair1003", [](auto& c) { return c.SetPair1003(0x12345678u); }, 1, {Put(0x1003, 0x1234), Put(0x1004, 0x5678)}},
        {"SetPair118", [](auto& c) { return c.SetPair118(-1, 0x10002); }, 0, {Put(0x118, 0xFFFF), Put(0x119, 2)}},
        {"SetPrivatePair", [](auto& c) { return c.SetPrivatePair(0x10, 0x11, 0xFFFF0001u); }, 1, {Put(0x10, 0xFFFF), Put(0x11, 1)}},
        {"SetSearchWidth high", [](auto& c) { return c.SetSearchWidth(65536); }, 0, {}},
        {"SetSearchWidth low", [](auto& c) { return c.SetSearchWidth(-1); }, 0, {}},
        {"SetSearchWidth", [](auto& c) { return c.SetSearchWidth(65535); }, 1, {Put(0x80, 65535)}},
        {"SetSerialNumber", [](auto& c) { return c.SetSerialNumber("KX1234"); }, 1,
         {Put(5, 'K' * 256 + 'X'), Put(6, '1' * 256 + '2'), Put(7, '3' * 256 + '4'), Put(8, 0), Put(9, 0), Put(10, 0)}},
        {"SetSerialNumber null", [](auto& c) { return c.SetSerialNumber(nullptr); }, 0, {}},
        {"SetCmd81 single", [](auto& c) { return c.SetCmd81(1, 0x12345); }, 1, {Put(0x83, 0x12345)}},
        {"SetCmd82 single", [](auto& c) { return c.SetCmd82(0, 7); }, 1, {Put(0x82, 7)}},
        {"QueueSetLightSource 3", [](auto& c) { return c.QueueSetLightSource(3); }, 0, {}},
        {"EnterUpdateMode", [](auto& c) { return c.EnterUpdateMode(); }, 1, {Put(0x70, 1)}},
        {"SetCmd136", [](auto& c) { return c.SetCmd136(1); }, 1, {Put(0x136, 1)}},
    };
    // Each case clears the trace first, so only its own exchanges are compared.
    Open();
    for (const Case& c : cases) {
        device_->ClearTrace();
        EXPECT_EQ(c.call(commands_), c.result) << c.name;
        EXPECT_EQ(device_->Trace(), c.wire) << c.name;
    }
}

TEST_F(PrivateChannel, SplitRegistersAboveFirmware2000)
{
    FakeCameraDevice::Script script;
    script.registers = {{0x0001, 0x2001}, {0x0081, 0xFFFF}, {0x0086, 0x0002}};
    LenscoreGlobals::SetDeviceKind(6);
    Open(script);
    properties_.firmwareVersion = 0x2001;
    EXPECT_EQ(commands_.SetCmd81(0, -2), 1);
    // With firmware 0x2001, SetCmd81(0, -2) splits the value: the high half 0xFFFF (traced as -1)
    // goes to 0x81 and the low half 0xFFFE to 0x86.
    EXPECT_EQ(device_->Trace(), (Trace{Put(0x81, -1), Put(0x86, 0xFFFE)}));
    int32_t value = 0;
    EXPECT_EQ(commands_.GetCmd81(0, &value), 1);
    // GetCmd81 joins the two halves read back into -2.
    EXPECT_EQ(value, -2);
}

TEST_F(PrivateChannel, ReadsAndTheirResultSenses)
{
    FakeCameraDevice::Script script;
    // 0x0280 holds film status 6, 0x0200 light source 3, and 0x1000 run state 1. Registers 5 to 10
    // hold serial pairs, 0x0004 holds 250, and 0x0110/0x0111 hold 1 and 0x86A0.
    script.registers = {{0x0280, 0x6}, {0x0200, 3}, {0x1000, 1}, {5, 0x4B58}, {6, 0x3132}, {7, 0x3334},
                        {8, 0x3536}, {9, 0x3738}, {10, 0x3930}, {0x0004, 250}, {0x0110, 1}, {0x0111, 0x86A0}};
    script.failingReads = {0x0031};
    Open(script);

    bool present = false, stuck = false;
    int32_t raw = 0;
    // The raw status 6 reads as both present and stuck, and the raw value is passed out too.
    EXPECT_EQ(commands_.GetFilmStatus(&present, &stuck, &raw), 1);
    EXPECT_TRUE(present);
    EXPECT_TRUE(stuck);
    EXPECT_EQ(raw, 6);

    int32_t light = 9;
    EXPECT_EQ(commands_.GetLightSource(&light), 1);
    EXPECT_EQ(light, 9);  // 3 is no light source

    bool running = false;
    EXPECT_EQ(commands_.GetRunState(&running), S_OK);
    EXPECT_TRUE(running);

    char serial[12] = {};
    EXPECT_EQ(commands_.GetSerialNumber(serial), 1);
    // Each register gives two characters, high byte first (0x4B58 gives 'K' then 'X'). Six
    // registers fill all twelve bytes with no terminator.
    EXPECT_EQ(std::string(serial, 12), "KX1234567890");

    int32_t value = 0;
    properties_.firmwareVersion = 1;
    EXPECT_EQ(commands_.GetExtExposure(&value), S_OK);  // version 1 answers with the HRESULT
    EXPECT_EQ(value, 250);
    properties_.firmwareVersion = 2;
    // 100000 is 1 * 65536 + 0x86A0 (34464), matching registers 0x0110 and 0x0111; version 2
    // returns 1 rather than the HRESULT.
    EXPECT_EQ(commands_.GetExtExposure(&value), 1);
    EXPECT_EQ(value, 100000);
    properties_.firmwareVersion = 3;
    // Version 3 gives 0 for both the get and the set.
    EXPECT_EQ(commands_.GetExtExposure(&value), 0);
    EXPECT_EQ(commands_.SetExtExposure(5), 0);

    properties_.firmwareVersion = 0x1007;
    value = 5;
    EXPECT_EQ(commands_.GetCmdFE(&value), 1);
    EXPECT_EQ(value, 0);

    // A pair whose second read fails hands back the first value.
    EXPECT_EQ(commands_.GetPrivatePair(0x0110, 0x0031, &value), 0);
    EXPECT_EQ(value, 1);
    // When the first read fails, the pair returns 0 and the output becomes 0.
    EXPECT_EQ(commands_.GetPrivatePair(0x0031, 0x0110, &value), 0);
    EXPECT_EQ(value, 0);
    // A null output returns 0.
    EXPECT_EQ(commands_.GetPrivate(0x0110, nullptr), 0);
    EXPECT_EQ(commands_.GetSearchWidth(nullptr), 0);
}

TEST_F(PrivateChannel, GetRunStateStaysFalseWhenTheReadFails)
{
    FakeCameraDevice::Script script;
    script.failingReads = {0x1000};
    Open(script);
    bool running = true;
    // The output is set to false and stays false when the read fails, which returns E_FAIL.
    EXPECT_EQ(commands_.GetRunState(&running), E_FAIL);
    EXPECT_FALSE(running);
}

TEST_F(PrivateChannel, QueuedPairsAreSentByTheCommandThread)
{
    struct Case {
        std::function<void(ExtensionCommands&)> queue;
        Trace wire;
    };
    // Queued moves split 32 bits into two writes, high half first: -1 gives 0xFFFF twice, and 2
    // gives 0 then 2.
    const Case cases[] = {
        {[](auto& c) { c.QueueMoveFilm(-1); }, {Put(0x1022, 0xFFFF), Put(0x1023, 0xFFFF)}},
        {[](auto& c) { c.QueueMoveFilm(2); }, {Put(0x1022, 0), Put(0x1023, 2)}},
        {[](auto& c) { c.QueueMoveSteps(-1); }, {Put(0x1020, 0xFFFF), Put(0x1021, 0xFFFF)}},
        {[](auto& c) { c.QueueSetCmd4(1); }, {Put(0x4, 1)}},
        {[](auto& c) { c.QueueSetLightSource(2); }, {Put(0x200, 2)}},
    };
    Open();
    // Queued sends happen on the command thread, so each case waits for the trace to fill.
    CommandThread::Start(properties_);
    for (const Case& c : cases) {
        device_->ClearTrace();
        c.queue(commands_);
        EXPECT_EQ(WaitForTrace(c.wire.size()), c.wire);
    }
}

// RecordDone carries no context, so it reports through these globals. They are atomic because the
// command thread writes them while the test reads them.
std::atomic<int32_t> g_doneValue{0};
std::atomic<int> g_doneCalls{0};
void RecordDone(int32_t value)
{
    g_doneValue = value;
    ++g_doneCalls;
}

TEST_F(PrivateChannel, QueuedReadsReportThroughTheirCallback)
{
    FakeCameraDevice::Script script;
    script.registers = {{0x0280, 2}, {0x10, 0x1234}, {0x11, 0xABCD}};
    script.failingWrites = {0x20};
    Open(script);
    CommandThread::Start(properties_);
    struct Case {
        QueuedCommand command;
        int32_t outcome;
    };
    QueuedCommand pairRead;
    pairRead.direction = QueuedCommand::kRead;
    pairRead.pair = 1;
    pairRead.code = 0x10;
    pairRead.code2 = 0x11;
    QueuedCommand failingWrite;
    failingWrite.code = 0x20;
    QueuedCommand okWrite;
    okWrite.code = 0x21;
    QueuedCommand read;
    read.direction = QueuedCommand::kRead;
    read.code = 0x0280;
    // A read reports the register value. A pair read joins 0x1234 and 0xABCD into 0x1234ABCD. A
    // failing write reports -1 and a successful write reports 0.
    for (Case c : {Case{read, 2}, Case{pairRead, 0x1234ABCD}, Case{failingWrite, -1}, Case{okWrite, 0}}) {
        // Waits on the call count rather than the value, so a callback repeating the previous
        // value is still seen.
        int before = g_doneCalls;
        c.command.done = RecordDone;
        CommandQueue::Instance().Push(c.command);
        for (int i = 0; i < 2000 && g_doneCalls == before; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_EQ(g_doneValue, c.outcome) << c.command.code;
    }
}

TEST_F(PrivateChannel, StopDuringAQueuedReadWaitsAndSkipsTheCallback)
{
    FakeCameraDevice::Script script;
    script.registers = {{0x0280, 2}};
    Open(script);
    std::promise<void> onWire;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Holds the device mid-exchange: it signals that the read is on the wire, then blocks until
    // released.
    device_->beforeAnswer = [&onWire, released] {
        onWire.set_value();
        released.wait();
    };
    CommandThread::Start(properties_);
    int before = g_doneCalls;
    commands_.QueueGetFilmStatus(RecordDone);
    onWire.get_future().wait();
    // Stop runs on its own thread because it must block while the exchange is held. The 100 ms
    // timeout shows it waits instead of abandoning the read.
    std::future<void> stopped = std::async(std::launch::async, [] { CommandThread::Stop(); });
    EXPECT_EQ(stopped.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    release.set_value();
    stopped.wait();
    // Once released, the stopped thread finishes without invoking the queued callback.
    EXPECT_EQ(g_doneCalls, before);
    EXPECT_FALSE(CommandThread::Running());
    // Clears the hook before onWire and released, which it references, go out of scope.
    device_->beforeAnswer = nullptr;
}

TEST_F(PrivateChannel, CacheFillForVersion2)
{
    FakeCameraDevice::Script script;
    // Firmware register 1 reports version 2, 0x0116 holds 130, and reads of 0x0290 fail.
    script.registers = {{0x0001, 2}, {0x0116, 130}};
    script.failingReads = {0x0290};
    Open(script);
    properties_.Attach(device_.get());
    PropertyCache cache{};
    // A pre-filled entry marked invalid is overwritten: after FillCache it is valid with current
    // 130 and maximum 0xFFFF.
    cache.extension[0x0116] = PropertyInfo{1, 2, 3, 4, false};
    properties_.FillCache(&cache);
    EXPECT_EQ(cache.version, 2);
    ASSERT_EQ(cache.standard.size(), 5u);
    EXPECT_TRUE(cache.standard[0].valid);
    EXPECT_EQ(cache.standard[4].maximum, 104);
    EXPECT_FALSE(cache.standard[3].valid);  // no iris control
    // Nine extension entries are filled; the one whose read fails stays invalid.
    ASSERT_EQ(cache.extension.size(), 9u);
    EXPECT_TRUE(cache.extension[0x0116].valid);
    EXPECT_EQ(cache.extension[0x0116].current, 130);
    EXPECT_EQ(cache.extension[0x0116].maximum, 0xFFFF);
    EXPECT_FALSE(cache.extension[0x0290].valid);
}

TEST(ExposureTableTest, StepsAndValues)
{
    struct Case {
        int32_t kind;
        int32_t step;
        int32_t result;
        int32_t value;
    };
    // Failing cases (kind 7 step 101, kind 5) return 0 and leave the output at -1.
    for (Case c : {Case{2, 25, 1, 5}, Case{3, 25, 1, 10000}, Case{2, 4, 1, 143}, Case{6, 100, 1, 100},
                   Case{7, 101, 0, -1}, Case{5, 1, 0, -1}}) {
        int32_t value = -1;
        EXPECT_EQ(ExposureTable::StepToExposure(c.kind, c.step, &value), c.result) << c.kind << " " << c.step;
        EXPECT_EQ(value, c.value);
    }
    int32_t step = -1;
    // Kind 3 maps exposure 910 to step 15. Kind 2 has no step for 911, and a negative exposure is
    // refused.
    EXPECT_EQ(ExposureTable::ExposureToStep(3, 910, &step), 1);
    EXPECT_EQ(step, 15);
    EXPECT_EQ(ExposureTable::ExposureToStep(2, 911, &step), 0);
    EXPECT_EQ(ExposureTable::ExposureToStep(6, -1, &step), 0);
    // Kinds 2, 3 and 7 have 20, 26 and 101 steps; kind 8 has none.
    EXPECT_EQ(ExposureTable::StepCount(2), 20);
    EXPECT_EQ(ExposureTable::StepCount(3), 26);
    EXPECT_EQ(ExposureTable::StepCount(7), 101);
    EXPECT_EQ(ExposureTable::StepCount(8), 0);
}

}  // namespace
