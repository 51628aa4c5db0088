// The main window's once-a-second reading of the status block: one shutdown request per
// press of the power button, and the transport-idle detection on both firmware paths.
#include "ParamName.h"
#include "capture/LockedFlag.h"
#include "gui/main/ReentryGuard.h"
#include "gui/main/StatusWatch.h"

#include <gtest/gtest.h>

namespace {

// Builds a status block with only two bytes set: the sensor byte at offset 143 and the transport
// byte at offset 146; all other bytes keep what a default FrameInfo holds.
FrameInfo Block(uint8_t sensor, uint8_t transport)
{
    FrameInfo info;
    info.SetByte(143, sensor);
    info.SetByte(146, transport);
    return info;
}

// The fixture owns the two flags that StatusWatch writes. It also counts how often the watch calls
// its firmware reader and its control-bit reader, so a test can tell which firmware path ran.
class StatusWatchTest : public testing::Test {
protected:
    StatusWatch Watch(int firmware)
    {
        // The two lambdas capture this, so the fixture must outlive the returned watch. The
        // control reader returns whatever controlBit0 holds at call time, so a test can change the
        // answer between Evaluate calls.
        return StatusWatch(shutdown, idle,
                           {[this, firmware] {
                                ++firmwareReads;
                                return firmware;
                            },
                            [this] {
                                ++controlReads;
                                return controlBit0;
                            }});
    }

    // shutdown starts false, meaning no request is open, and idle starts true, so a fresh watch
    // sees an idle transport.
    LockedFlag shutdown{false};
    LockedFlag idle{true};
    int controlBit0 = 1;
    int firmwareReads = 0;
    int controlReads = 0;
};

TEST_F(StatusWatchTest, PowerButtonHeldDownRaisesOneRequestUntilReleasedAndPressedAgain)
{
    // On this firmware a transport byte of 0x20 is the power button held down and 0 is the button
    // released.
    StatusWatch watch = Watch(0x2003);
    const FrameInfo pressed = Block(0, 0x20);
    const FrameInfo released = Block(0, 0);

    watch.Evaluate(pressed);
    EXPECT_TRUE(shutdown.Get());
    shutdown.Set(false);  // the question was answered while the button is still held
    // Five more ticks with the button held must not raise the flag again, because the watch
    // remembers the press until it sees a released block.
    for (int tick = 0; tick < 5; ++tick)
        watch.Evaluate(pressed);
    EXPECT_FALSE(shutdown.Get()) << "a held button asks only once";

    // The released tick re-arms the watch, so the pressed tick after it counts as a new press.
    watch.Evaluate(released);
    watch.Evaluate(pressed);
    EXPECT_TRUE(shutdown.Get()) << "a new press asks again";
}

TEST_F(StatusWatchTest, PressWhileARequestIsPendingIsNotRemembered)
{
    StatusWatch watch = Watch(0x2003);
    shutdown.Set(true);  // the question is open
    // This press arrives while the flag is already set. After the flag is cleared, the next
    // pressed tick raises it again, which shows the first press was not stored as handled.
    watch.Evaluate(Block(0, 0x20));
    EXPECT_TRUE(shutdown.Get());
    shutdown.Set(false);
    watch.Evaluate(Block(0, 0x20));
    EXPECT_TRUE(shutdown.Get());
}

TEST_F(StatusWatchTest, NewFirmwareAsksTheControlBitOnlyWhileTheTransportRuns)
{
    // 0x100C takes the path that ignores the status bits and asks the control bit instead.
    StatusWatch watch = Watch(0x100C);
    watch.Evaluate(Block(1, 0x07));  // status bits do not count on this firmware
    EXPECT_EQ(0, controlReads) << "idle already: nothing to ask";

    // While idle is false, each tick reads the control bit: 1 keeps the transport running, -1
    // leaves idle as it was, and 0 sets idle.
    idle.Set(false);
    controlBit0 = 1;
    watch.Evaluate(Block(1, 0x07));
    EXPECT_FALSE(idle.Get());
    controlBit0 = -1;  // a failed read changes nothing
    watch.Evaluate(Block(0, 0));
    EXPECT_FALSE(idle.Get());
    controlBit0 = 0;
    watch.Evaluate(Block(0, 0));
    EXPECT_TRUE(idle.Get());
    // Three reads, one for each tick after idle was cleared; the first tick was already idle and
    // read nothing.
    EXPECT_EQ(3, controlReads);
    EXPECT_EQ(1, firmwareReads) << "the firmware version is read once";
}

// One old-firmware row: the two status bytes and whether they should set the idle flag.
struct OldFirmwareCase {
    uint8_t sensor;
    uint8_t transport;
    bool idle;
};

// gtest prints a failing parameter row with this function instead of dumping its raw bytes.
void PrintTo(const OldFirmwareCase& c, std::ostream* os)
{
    *os << "sensor " << int(c.sensor) << " transport " << int(c.transport) << (c.idle ? " idle" : " running");
}

class OldFirmwareTest : public StatusWatchTest, public testing::WithParamInterface<OldFirmwareCase> {};

TEST_P(OldFirmwareTest, StatusBitsTellAStoppedTransport)
{
    // 0x100B takes the status-bit path. Idle is cleared first, so a true result can only come from
    // this one tick.
    StatusWatch watch = Watch(0x100B);
    idle.Set(false);
    watch.Evaluate(Block(GetParam().sensor, GetParam().transport));
    EXPECT_EQ(GetParam().idle, idle.Get());
    // In none of the rows does the old path read the control bit.
    EXPECT_EQ(0, controlReads);
}

// Sensor 1 or 2, or transport bit 0x01 or 0x04, mark the transport as stopped; all zeros, 0x10 and
// 0x20 leave it running.
INSTANTIATE_TEST_SUITE_P(Bits, OldFirmwareTest,
                         testing::Values(OldFirmwareCase{0, 0, false}, OldFirmwareCase{1, 0, true},
                                         OldFirmwareCase{2, 0, true}, OldFirmwareCase{0, 0x01, true},
                                         OldFirmwareCase{0, 0x04, true}, OldFirmwareCase{0, 0x10, false},
                                         OldFirmwareCase{0, 0x20, false}),
                         ParamName());

// A Scope enters only while no other Scope of the same guard is open. Busy stays true while the
// entering Scope is open and is false once both scopes have closed.
TEST(ReentryGuardTest, OnlyTheFirstScopeEntersAndTheGuardIsFreeAfterwards)
{
    ReentryGuard guard;
    {
        ReentryGuard::Scope outer(guard);
        EXPECT_TRUE(outer.Entered());
        ReentryGuard::Scope inner(guard);  // a tick inside the open question
        EXPECT_FALSE(inner.Entered());
        EXPECT_TRUE(guard.Busy());
    }
    EXPECT_FALSE(guard.Busy());
    ReentryGuard::Scope again(guard);
    EXPECT_TRUE(again.Entered());
}

}  // namespace
