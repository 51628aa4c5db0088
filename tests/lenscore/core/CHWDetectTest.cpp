/*
 * Checks CHWDetect's name handling and its device-change path. CutInterfaceName reduces an
 * interface name to the part before its second '#', uppercased. InterfaceNameFromProduct builds
 * such a name from a udev PRODUCT string and a bus port. The removal test feeds device-change
 * events to a running GraphFixture controller, waits for the removal worker to drain, and then
 * checks the posted messages and the graph state.
 */
#include "CHWDetect.h"
#include "GraphFixture.h"

namespace {

using Msg = NotifyRecorder::Message;

TEST(CHWDetectNames, CutAtTheSecondHash)
{
    struct Case {
        const wchar_t* name;
        const wchar_t* cut;
    };
    // Traced: "##ab" has its second '#' at index 1, so the cut is the single "#". A name with one
    // '#' or none cuts to empty. On failure the output streams only the name's length.
    const Case cases[] = {
        {L"LNX:USB#VID_2861&PID_0001#1-2", L"LNX:USB#VID_2861&PID_0001"},
        {L"sim:usb#vid_2861&pid_0001#virtual0", L"SIM:USB#VID_2861&PID_0001"},
        {L"LNX:USB#VID_2861&PID_0001#1-2#VIDEO0", L"LNX:USB#VID_2861&PID_0001"},
        {L"LNX:USB#VID_2861&PID_0001", L""},
        {L"no hash at all", L""},
        {L"#a#", L""},  // too short to be an interface name
        {L"##ab", L"#"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CHWDetect::CutInterfaceName(c.name), std::wstring(c.cut)) << std::wstring(c.name).size();
}

TEST(CHWDetectNames, UdevProductBecomesAnInterfaceName)
{
    // The first two hex fields become a four-digit uppercase VID and PID ("1" becomes "0001",
    // "102" becomes "0102"), the third field does not appear, and the port follows the last '#'. A
    // field longer than four digits, or a string that cannot be parsed, gives an empty name.
    EXPECT_EQ(CHWDetect::InterfaceNameFromProduct("2861/1/100", "1-2"), L"LNX:USB#VID_2861&PID_0001#1-2");
    EXPECT_EQ(CHWDetect::InterfaceNameFromProduct("1d6b/102/0", "3-1.4"), L"LNX:USB#VID_1D6B&PID_0102#3-1.4");
    EXPECT_EQ(CHWDetect::InterfaceNameFromProduct("garbage", "1-2"), L"");
    EXPECT_EQ(CHWDetect::InterfaceNameFromProduct("12345/1/0", "1-2"), L"");
}

// Without a wx event loop (as in the console front) the removal worker handles it.
TEST_F(GraphFixture, RemovalEventsReachTheCurrentController)
{
    struct Case {
        const wchar_t* name;
        bool arrived;
        bool closes;
    };
    const Case cases[] = {
        {L"SIM:USB#VID_2861&PID_0001#VIRTUAL0", true, false},   // arrivals are ignored
        {L"LNX:USB#VID_046D&PID_0825#1-1", false, false},       // another USB device
        {L"SIM:USB#VID_2861&PID_0001", false, false},           // no second '#'
        {L"sim:usb#vid_2861&pid_0001#VIRTUAL7", false, true},   // same model, other unit: taken as ours
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Open(), S_OK);
        notify_.Clear();
        CHWDetect::OnDeviceChange(c.name, c.arrived);
        // OnDeviceChange hands removals to a worker, so each check waits until that queue is empty
        // instead of reading results at once.
        EXPECT_TRUE(WaitFor([&] { return CHWDetect::PendingRemovals() == 0; }));
        if (c.closes) {
            EXPECT_EQ(notify_.Messages(), (std::vector<Msg>{{MSG_DEVICE_LOST, 0, 0}, {MSG_GRAPH_CLOSED, 0, 0}}));
            EXPECT_EQ(graph_->GetGraphState(), GraphClosed);
        } else {
            EXPECT_TRUE(notify_.Messages().empty()) << std::wstring(c.name).size();
            EXPECT_EQ(graph_->GetGraphState(), GraphRunning);
            graph_->CloseGraph();
        }
    }
    notify_.Clear();
    CHWDetect::OnDeviceChange(L"SIM:USB#VID_2861&PID_0001#VIRTUAL0", false);  // closed graph: nothing
    EXPECT_TRUE(WaitFor([&] { return CHWDetect::PendingRemovals() == 0; }));
    EXPECT_TRUE(notify_.Messages().empty());
}

TEST(CHWDetectWatcher, InitializeIsIdempotent)
{
    int32_t first = CHWDetect::Initialize();
    EXPECT_EQ(CHWDetect::Initialize(), first);
}

}  // namespace
