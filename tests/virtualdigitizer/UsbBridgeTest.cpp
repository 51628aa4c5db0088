// The virtual digitizer behind the USB camera, as the gadget's stream sees it: which
// pictures go out, in which order, and when the model may take the next still.
#include "ModelBridge.h"
#include "StatusTrailer.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int32_t kCodePrivateMode = 0x000B, kPrivateModeKey = 23;
constexpr int32_t kCodeScanMode = 0x0002, kCodeFeedback = 0x0085;
constexpr int32_t kOnPosition = 1088;
constexpr int kWaitMs = 60000;

class UsbBridgeTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::ofstream(folder.File("scenario.ini")) << "[film]\nframes=20\nloaded=1\n[timing]\nrate=fast\n";
        bridge = std::make_unique<ModelBridge>(folder.File("scenario.ini"), folder.File("authorized"));
        bridge->Configured();
        ASSERT_TRUE(bridge->SetPanTilt(kCodePrivateMode, kPrivateModeKey));
        ASSERT_TRUE(bridge->SetPanTilt(kCodeScanMode, 2));
        // The MJPG format at its smallest size keeps the rendering short.
        bridge->StartStream(1, 1);
    }
    void TearDown() override { bridge->StopStream(); }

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

    TempDir folder;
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
