/*
 * Tests the enumeration layer over FakeDevices sources. ClassifyDeviceKind maps a device path to a
 * kind number by searching it for known texts. fnGetOutputSize turns a device's formats into a
 * sorted, de-duplicated size list. fnEnumDevices fills fixed-size DeviceRecord entries, and
 * FindCaptureDevice finds a record's device again by name and path.
 */
#include "DeviceEnumeration.h"
#include "FakeDevices.h"

#include <gtest/gtest.h>

namespace {

// Flattens sizes into width/height pairs so a whole list compares in one EXPECT_EQ.
std::vector<std::pair<int, int>> Pairs(const std::vector<FrameSize>& sizes)
{
    std::vector<std::pair<int, int>> out;
    for (FrameSize s : sizes)
        out.emplace_back(s.width, s.height);
    return out;
}

TEST(DeviceEnumeration, KindFromThePath)
{
    struct Case {
        const wchar_t* path;
        int32_t kind;
    };
    // A path without any known text, including the empty one, falls back to kind 1.
    const Case cases[] = {
        {L"\\\\?\\USB#VID_1D6B&PID_0102#1", 2},
        {L"\\\\?\\USB#VID_1D6B&PID_0103#1", 3},
        {L"\\\\?\\USB#VID_1D6B&PID_0180#1", 4},
        {L"\\\\?\\USB#VID_05A9&PID_1550#1", 5},
        {L"\\\\?\\USB#VID_058F&PID_5608#1", 9},
        {L"LNX:USB#VID_2861&PID_0001#1-2#VIDEO0", 6},
        {L"LNX:USB#VID_2861&PID_0004#1-2#VIDEO0", 6},
        {L"SIM:USB#VID_2861&PID_0003#VIRTUAL0", 7},
        {L"LNX:USB#VID_2861&PID_0002#3-1#VIDEO2", 8},
        {L"LNX:USB#VID_046D&PID_0825#1-1#VIDEO0", 1},
        {L"", 1},
        {L"USB#VID_2861&PID_0001", 1},  // a match only counts after the first character
        // Search order: the kind-5 text is tried before the kind-6 text.
        {L"X:USB#VID_2861&PID_0001#USB#VID_05A9&PID_1550", 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassifyDeviceKind(c.path), c.kind) << std::wstring(c.path).size();
}

TEST(DeviceEnumeration, SizeOrderAndDuplicates)
{
    struct Case {
        std::vector<CameraFormat> formats;
        std::vector<std::pair<int, int>> sizes;
    };
    // Expected orders, traced: sizes run by ascending width, and the two 640-wide entries keep
    // their listed order. A size offered in two subtypes appears once. An entry with zero width or
    // negative height is dropped. No formats gives an empty list with S_OK.
    const Case cases[] = {
        {{{640, 480, kSubtypeUYVY}, {320, 240, kSubtypeUYVY}, {1280, 720, kSubtypeUYVY}, {640, 360, kSubtypeUYVY}},
         {{320, 240}, {640, 480}, {640, 360}, {1280, 720}}},
        {{{640, 480, kSubtypeYUY2}, {640, 480, kSubtypeMJPG}, {2176, 1944, kSubtypeMJPG}}, {{640, 480}, {2176, 1944}}},
        {{{0, 480, kSubtypeYUY2}, {640, -1, kSubtypeYUY2}, {8, 8, kSubtypeRGB24}}, {{8, 8}}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        FakeCameraDevice::Script script;
        script.formats = c.formats;
        FakeCameraDevice device(script);
        std::vector<FrameSize> sizes;
        EXPECT_EQ(fnGetOutputSize(&device, &sizes), S_OK);
        EXPECT_EQ(Pairs(sizes), c.sizes);
    }
    std::vector<FrameSize> sizes;
    // A null device is refused with E_FAIL rather than answered with an empty list.
    EXPECT_EQ(fnGetOutputSize(nullptr, &sizes), E_FAIL);
}

TEST(DeviceEnumeration, RecordsAreFilledAndLongTextsCut)
{
    FakeCameraDevice::Script webcam;
    webcam.name = std::wstring(400, L'n');
    webcam.path = L"lnx:usb#vid_046d&pid_0825#1-1#video0" + std::wstring(2000, L'p');
    webcam.formats = {{320, 240, kSubtypeYUY2}};
    FakeDevices devices({FakeDevices::Digitizer(), webcam});
    DeviceList list;
    // Three stale records go in and two come out, so the list is rebuilt to exactly the enumerated
    // count.
    list.resize(3);  // old records are dropped
    ASSERT_EQ(fnEnumDevices(&list), 2);
    EXPECT_EQ(std::wstring(list[0].friendlyName), L"Virtual Film Digitizer");
    EXPECT_EQ(list[0].kind, 6);
    EXPECT_EQ(list[0].privateCapable, 1);
    // The digitizer's two 64x48 formats collapse into one size.
    EXPECT_EQ(Pairs(list[0].sizes), (std::vector<std::pair<int, int>>{{64, 48}, {128, 96}}));
    // The 400-character name is cut to 255 characters and the long path to 1023, and the path is
    // stored uppercased.
    EXPECT_EQ(std::wstring(list[1].friendlyName).size(), 255u);
    EXPECT_EQ(std::wstring(list[1].devicePath).size(), 1023u);
    EXPECT_EQ(std::wstring(list[1].devicePath).substr(0, 12), L"LNX:USB#VID_");
    EXPECT_EQ(list[1].kind, 1);
    EXPECT_EQ(list[1].privateCapable, 0);
    // A null list enumerates nothing, and an empty source leaves the list empty.
    EXPECT_EQ(fnEnumDevices(nullptr), 0);
    devices.Set({});
    EXPECT_EQ(fnEnumDevices(&list), 0);
    EXPECT_TRUE(list.empty());
}

TEST(DeviceEnumeration, LookupByNameAndPathContainment)
{
    FakeCameraDevice::Script first = FakeDevices::Digitizer(L"LNX:USB#VID_2861&PID_0001#1-1#VIDEO0");
    FakeCameraDevice::Script second = FakeDevices::Digitizer(L"LNX:USB#VID_2861&PID_0001#1-2#VIDEO2");
    FakeDevices devices({first, second});
    DeviceList list;
    ASSERT_EQ(fnEnumDevices(&list), 2);
    // Both devices share one friendly name, so only the path can pick the second one.
    std::unique_ptr<CameraDevice> found = FindCaptureDevice(list[1]);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->DevicePath(), second.path);

    DeviceRecord renamed = list[0];
    renamed.friendlyName[0] = L'v';  // the name must match exactly, case included
    EXPECT_FALSE(FindCaptureDevice(renamed));
    // Lookup enumerates again, so once the second device is no longer listed its record finds
    // nothing.
    devices.Set({first});
    EXPECT_FALSE(FindCaptureDevice(list[1]));
}

}  // namespace
