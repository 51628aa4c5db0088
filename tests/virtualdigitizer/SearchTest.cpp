// The program's own frame search on the virtual digitizer's stills: it finds the
// hole on position, reports an off-position frame, and the position feedback brings
// the film back; the gate measurement reads the stored resolution.
#include "DeviceFixture.h"
#include "capture/FrameSearch.h"

#include <algorithm>

namespace {

// The still as the program holds it: turned a quarter clockwise, packed RGB.
std::vector<uint8_t> TurnedRgb(const std::vector<uint8_t>& uyvy, int width, int height)
{
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* group = &uyvy[(size_t(y) * size_t(width) + size_t(x & ~1)) * 2];
            int Y = group[(x & 1) ? 3 : 1], U = group[0] - 128, V = group[2] - 128;
            int column = height - 1 - y, row = x;
            uint8_t* p = &rgb[(size_t(row) * size_t(height) + size_t(column)) * 3];
            p[0] = uint8_t(std::clamp((1000 * Y + 1402 * V) / 1000, 0, 255));
            p[1] = uint8_t(std::clamp((1000 * Y - 344 * U - 716 * V) / 1000, 0, 255));
            p[2] = uint8_t(std::clamp((1000 * Y + 1772 * U) / 1000, 0, 255));
        }
    return rgb;
}

class SearchTest : public DeviceFixture, public ::testing::WithParamInterface<int> {
protected:
    void StartCapture(const std::string& scenario)
    {
        Open("[device]\nkind = " + std::to_string(GetParam()) + "\n" + scenario);
        EnterPrivateMode();
        StartStream(2176, 1944, kSubtypeUYVY);
        Write(0x0002, 2);
        ASSERT_TRUE(m_search.SetSearchGeometry(GetParam() == 7 ? 2 : 1, 2176, 1.0, 5400));
        m_search.AllocSearchBuffers();
    }
    // Waits for the first still of a frame (exposure 1) and searches it.
    int SearchFrame(int frame, HoleRecord* hole)
    {
        std::vector<uint8_t> still;
        EXPECT_TRUE(m_frames.WaitFor([&](const auto& frames) {
            for (const auto& f : frames) {
                StatusTrailer t = TrailerOf(f);
                if (t.frameNumber == frame && t.exposureType == 1) {
                    still = f;
                    return true;
                }
            }
            return false;
        }));
        if (still.empty())
            return 0;
        std::vector<uint8_t> rgb = TurnedRgb(still, 2176, 1944);
        RgbView view{rgb.data(), 1944, 2176};
        SearchRect frameRect{};
        return m_search.Kadrix_FindHoleAndFrmae(view, *hole, frameRect, FrameSearch::kFresh);
    }

    FrameSearch m_search;
};

TEST_P(SearchTest, FindsTheHoleAndFollowsPositionFeedback)
{
    StartCapture("[faults]\noff_position = 2\n");
    HoleRecord hole{};
    EXPECT_EQ(SearchFrame(1, &hole), FrameSearch::kFound);
    EXPECT_EQ(SearchFrame(2, &hole), FrameSearch::kOffPosition);
    // PosFeedback: (frame mod 10) x 4096 + the hole's centre row.
    Write(0x0085, 2 * 4096 + (hole.Top + hole.Bottom) / 2);
    // One frame may have been on its way while the feedback went out.
    int32_t next = 0;
    ASSERT_TRUE(m_frames.WaitFor([&](const auto& frames) {
        next = TrailerOf(frames.back()).frameNumber + 2;
        return true;
    }));
    // Stills already on their way when the feedback arrived may still be off; the
    // film is back on position within a few frames.
    int result = 0;
    for (int frame = next; frame < next + 4 && result != FrameSearch::kFound; ++frame)
        result = SearchFrame(frame, &hole);
    EXPECT_EQ(result, FrameSearch::kFound);
}

TEST_P(SearchTest, GateMeasurementOfTheEmptyGate)
{
    Open("[device]\nkind = " + std::to_string(GetParam()) + "\n[film]\nloaded = 0\n");
    StartStream(2176, 1944, kSubtypeUYVY);
    ASSERT_TRUE(m_frames.WaitForCount(1));
    m_device->StopStreaming();
    std::vector<uint8_t> rgb = TurnedRgb(m_frames.Frames()[0], 2176, 1944);
    FrameSearch::GateResult gate;
    ASSERT_TRUE(FrameSearch::MeasureGate(RgbView{rgb.data(), 1944, 2176}, 5200, 5800, gate));
    EXPECT_NEAR(gate.dpi, 5400, 10);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SearchTest, ::testing::Values(6, 7),
                         [](const testing::TestParamInfo<int>& info) { return "kind_" + std::to_string(info.param); });

}  // namespace
