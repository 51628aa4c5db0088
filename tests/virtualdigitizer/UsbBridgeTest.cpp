// The virtual digitizer behind the USB camera, as the gadget sees it: which pictures go
// out, in which order, when the model may take the next still, when its unplug takes the
// device off the bus, and what the standard controls carry.
#include "ModelBridge.h"
#include "StatusTrailer.h"
#include "TempDir.h"
#include "TestTar.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int32_t kCodePrivateMode = 0x000B, kPrivateModeKey = 23;
constexpr int32_t kCodeScanMode = 0x0002, kCodeFeedback = 0x0085, kCodeUpdateMode = 0x0070;
constexpr int32_t kOnPosition = 1088;
constexpr int kWaitMs = 60000;

class UsbBridgeTest : public testing::Test {
protected:
    void SetUp() override
    {
        bridge = std::make_unique<ModelBridge>(folder.File("scenario.ini"));
        bridge->SetCableActions([this] { left = true; }, [this] { back = true; });
        Capture();
    }
    void TearDown() override { bridge->StopStream(); }

    // Plugged in with the scenario and capturing.
    void Capture(const std::string& faults = "")
    {
        bridge->StopStream();
        std::ofstream(folder.File("scenario.ini")) << "[film]\nframes=20\nloaded=1\n[timing]\nrate=fast\n" << faults;
        bridge->Configured();
        ASSERT_TRUE(bridge->SetPanTilt(kCodePrivateMode, kPrivateModeKey));
        ASSERT_TRUE(bridge->SetPanTilt(kCodeScanMode, 2));
        // The MJPG format at its smallest size keeps the rendering short.
        bridge->StartStream(1, 1);
    }

    // Frame number and exposure type of the next picture that goes out.
    std::string Next(int timeoutMs = kWaitMs)
    {
        std::vector<uint8_t> picture;
        if (!bridge->NextFrame(picture, timeoutMs))
            return "none";
        return Describe(picture);
    }
    static std::string Describe(const std::vector<uint8_t>& picture)
    {
        const StatusTrailer status = StatusTrailer::Read(picture.data() + picture.size() - StatusTrailer::kBytes);
        return std::to_string(status.frameNumber) + ":" + std::to_string(status.exposureType);
    }
    void Answer() { ASSERT_TRUE(bridge->SetPanTilt(kCodeFeedback, kOnPosition)); }

    static bool Eventually(const std::atomic<bool>& flag)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (!flag && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return flag;
    }

    TempDir folder;
    std::atomic<bool> left{false}, back{false};
    std::unique_ptr<ModelBridge> bridge;
};

// A frame's later exposures are taken only once the program has told where it saw the
// first, as a host that keeps up does; so the feedback corrects them. (Waiting a little
// for nothing can not fail on a slow machine.)
TEST_F(UsbBridgeTest, TheStillAfterAFirstExposureWaitsForThePositionFeedback)
{
    EXPECT_EQ("0:1", Next());
    EXPECT_EQ("none", Next(300));
    Answer();
    EXPECT_EQ("0:0", Next());
    EXPECT_EQ("0:2", Next());
    EXPECT_EQ("1:1", Next());
}

// A still the host stopped the stream in the middle of never left the device: it goes out
// first when the host streams again in the same format, since the model counted it as sent.
TEST_F(UsbBridgeTest, AStillCutOffByTheHostGoesOutFirstOnTheNextStream)
{
    EXPECT_EQ("0:1", Next());
    Answer();
    std::vector<uint8_t> cut;
    ASSERT_TRUE(bridge->NextFrame(cut, kWaitMs));
    ASSERT_EQ("0:0", Describe(cut));
    bridge->NotSent(cut);
    bridge->StopStream();
    bridge->StartStream(1, 1);
    EXPECT_EQ("0:0", Next());
    EXPECT_EQ("0:2", Next());
}

}  // namespace

// Compared and printed by the standard controls' test.
bool operator==(const UvcControlValues& a, const UvcControlValues& b)
{
    return a.current == b.current && a.minimum == b.minimum && a.maximum == b.maximum &&
           a.resolution == b.resolution && a.defaults == b.defaults;
}

std::ostream& operator<<(std::ostream& out, const UvcControlValues& v)
{
    return out << v.current << " in " << v.minimum << ".." << v.maximum << " by " << v.resolution << ", default "
               << v.defaults;
}

namespace {

// The model's unplug takes the device off the bus only once the pictures taken before it
// have gone out, as the library had them all in process; nothing after it goes out.
TEST_F(UsbBridgeTest, TheModelsUnplugLeavesTheBusOnceThePicturesBeforeItAreOut)
{
    Capture("[faults]\nunplug_at=1\n");
    EXPECT_EQ("0:1", Next());
    Answer();
    EXPECT_EQ("0:0", Next());
    std::vector<uint8_t> last;
    ASSERT_TRUE(bridge->NextFrame(last, kWaitMs));
    EXPECT_EQ("0:2", Describe(last));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(left) << "off the bus while a picture was going out";
    EXPECT_EQ("none", Next(300));  // asking for the next one tells the last went out
    EXPECT_TRUE(Eventually(left));
}

// Update mode: the model turns into its drive and leaves the bus as a camera; once the
// loader took the package it comes back by itself, and the device with it.
TEST_F(UsbBridgeTest, UpdateModeLeavesTheBusAndTheModelsReturnBringsTheDeviceBack)
{
    Capture("[drive]\nfolder=" + folder.File("drive") + "\n");
    ASSERT_TRUE(bridge->SetPanTilt(kCodeUpdateMode, 1));
    ASSERT_TRUE(Eventually(left));
    EXPECT_FALSE(back);
    WriteTar(folder.File("drive") + "/volume/update.tar", UpdatePackageEntries("V2.010"));
    EXPECT_TRUE(Eventually(back));
}

// The standard controls are the model's properties, limits and clamping included; the
// exposure, a power of two of seconds in the model, goes over the wire in 100 µs units.
TEST_F(UsbBridgeTest, StandardControlsAreTheModelsProperties)
{
    struct Case {
        const char* name;
        UvcStandard which;
        int32_t set;
        UvcControlValues read;
    };
    const Case cases[] = {
        {"exposure 70 ms is the model's 1/16 s", UvcStandard::Exposure, 700, {625, 1, 10000, 1, 156}},
        {"the shortest exposure", UvcStandard::Exposure, 1, {1, 1, 10000, 1, 156}},
        {"the longest exposure", UvcStandard::Exposure, 10000, {10000, 1, 10000, 1, 156}},
        {"zoom", UvcStandard::Zoom, 7, {7, 0, 10, 1, 0}},
        {"focus beyond its maximum", UvcStandard::Focus, 300, {255, 0, 255, 1, 0}},
        {"iris", UvcStandard::Iris, 3, {3, 0, 10, 1, 0}},
        {"gain", UvcStandard::Gain, 100, {100, 0, 255, 1, 64}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(bridge->WriteStandard(c.which, c.set));
        UvcControlValues values{};
        ASSERT_TRUE(bridge->ReadStandard(c.which, values));
        EXPECT_EQ(c.read, values);
    }
}

}  // namespace
