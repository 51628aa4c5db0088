/*
 * Drives the global frame intake with synthetic controller frames and a fake host. Each delivery
 * passes a bottom-up BGR buffer, its header and a status block carrying the exposure type and
 * frame number; in scan mode 2 the intake turns frames into still records on a queue, in mode 1
 * into pictures for the display and the latest frame info. The host counts adjustments, repaints
 * and lost-still signals, and the fixture attaches it and clears the shared queue and display
 * around each test.
 */
#include "capture/FrameIntake.h"

#include <ILenscore.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <vector>

namespace {
// Stands in for the delegate, the adjustments and the plan at the intake's seam.
class FakeHost : public IIntakeHost {
public:
    int ScanMode() override { return scanMode; }
    int FirmwareVersion() override { return firmware; }
    bool IsPlusModel() override { return plus; }
    void SignalLostStills() override { ++signals; }
    void AdjustImage(wxImage& image) override
    {
        ++adjustments;
        image.GetData()[0] = 0xAD;  // a mark the test can see
    }
    int FrameCounter() override { return 7; }
    void RepaintPreview() override { ++repaints; }
    bool SavePicture(const wxImage&, const wxString&) override { return true; }

    // Mode 2 is what the still tests run with; the preview tests switch to 1.
    int scanMode = 2;
    int firmware = 8200;
    bool plus = false;
    int signals = 0;
    int adjustments = 0;
    int repaints = 0;
};

// A bottom-up BGR frame whose every pixel encodes its buffer row and column.
struct Frame {
    Frame(int w, int h) : header{}, pixels(static_cast<size_t>(w) * h * 3), block(kStatusBlockBytes, 0)
    {
        header.biSize = sizeof(BitmapInfoHeader);
        header.biWidth = w;
        header.biHeight = h;
        header.biBitCount = 24;
        for (int row = 0; row < h; ++row) {
            for (int col = 0; col < w; ++col) {
                // Values are stored in a byte and wrap past 255, which is why the checks compare
                // against uint8_t of row, column and their sum.
                uint8_t* p = &pixels[(static_cast<size_t>(row) * w + col) * 3];
                p[0] = static_cast<uint8_t>(row);       // B
                p[1] = static_cast<uint8_t>(col);       // G
                p[2] = static_cast<uint8_t>(row + col); // R
            }
        }
    }
    void Exposure(int type, int frameNumber = 0)
    {
        // The type and frame number stay in the block for every later Deliver until changed.
        block[144] = static_cast<uint8_t>(type);
        std::memcpy(&block[96], &frameNumber, 4);
    }
    void Deliver() { FrameIntake::OnFrame(pixels.data(), int32_t(pixels.size()), &header, block.data()); }

    BitmapInfoHeader header;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> block;
};

class FrameIntakeTest : public testing::Test {
protected:
    void SetUp() override
    {
        Global::g_intake.SetHost(&host);
        Global::g_intake.stills.Clear();
        Global::g_intake.display.Reset();
        Global::g_intake.ResetLostWatch();
        FrameInfo stale;
        // Taking into a throwaway info clears any frame info an earlier test left marked as new.
        Global::g_intake.latest.TakeNew(stale);
    }
    void TearDown() override
    {
        Global::g_intake.SetHost(nullptr);
        Global::g_intake.stills.Clear();
        Global::g_intake.display.Reset();
    }
    std::vector<StillRecord> Drain()
    {
        std::vector<StillRecord> out;
        StillRecord record;
        // Pops until the queue is empty, keeping queue order.
        while (Global::g_intake.stills.Pop(record))
            out.push_back(record);
        return out;
    }
    FakeHost host;
};

TEST_F(FrameIntakeTest, CaptureFrameBecomesAnUprightStillTurnedClockwise)
{
    Frame frame(2176, 1944);
    frame.Exposure(1, 55);
    frame.Deliver();
    frame.pixels.assign(frame.pixels.size(), 0);  // the next frame must not touch the queued still
    frame.Exposure(2, 56);
    frame.Deliver();

    std::vector<StillRecord> records = Drain();
    ASSERT_EQ(2u, records.size());
    const wxImage& still = records[0].WholeStill();
    // The 2176 × 1944 buffer comes out 1944 wide and 2176 tall: a quarter turn.
    EXPECT_EQ(1944, still.GetWidth());
    EXPECT_EQ(2176, still.GetHeight());
    EXPECT_EQ(55, records[0].info.FrameNumber());
    for (auto [x, y] : {std::pair{0, 0}, {1943, 0}, {0, 2175}, {1000, 1500}, {20, 21}}) {
        // output (x, y) = buffer row x, column y, bytes reversed to R, G, B
        EXPECT_EQ(uint8_t(x + y), still.GetRed(x, y)) << x << "," << y;
        EXPECT_EQ(uint8_t(y), still.GetGreen(x, y));
        EXPECT_EQ(uint8_t(x), still.GetBlue(x, y));
    }
    // Stills of types 1 and 2 are never handed to the host for adjusting.
    EXPECT_EQ(0, host.adjustments);
}

TEST_F(FrameIntakeTest, TypeZeroStillIsAdjustedAndCarriedByTheFollowingStills)
{
    Frame frame(64, 48);
    for (int type : {1, 0, 2, 1}) {
        frame.Exposure(type);
        frame.Deliver();
    }
    std::vector<StillRecord> records = Drain();
    ASSERT_EQ(4u, records.size());
    EXPECT_FALSE(records[0].processedStill);  // no type-0 still yet
    // The type-0 still is adjusted in place, so its processed picture is the very same image.
    EXPECT_EQ(records[1].still, records[1].processedStill);
    EXPECT_EQ(0xAD, records[1].WholeStill().GetData()[0]);
    // The later stills carry the type-0 picture as their processed one while their own pixels stay
    // unadjusted, and only one adjustment is made for all four.
    EXPECT_EQ(records[1].processedStill, records[2].processedStill);
    EXPECT_EQ(records[1].processedStill, records[3].processedStill);
    EXPECT_NE(0xAD, records[3].WholeStill().GetData()[0]);
    EXPECT_EQ(1, host.adjustments);
    // The display still shows the type-0 still after the two stills that followed it.
    EXPECT_EQ(records[1].still, Global::g_intake.display.Take().raw);
}

TEST_F(FrameIntakeTest, MissingExposureCountsOneLostStill)
{
    Frame frame(8, 8);
    std::vector<int> lost;
    for (int type : {1, 0, 2, 1, 2, 1, 0}) {
        frame.Exposure(type);
        frame.Deliver();
        lost.push_back(Global::g_intake.LostCount());
    }
    // The types should cycle 1, 0, 2; the fifth frame goes from 1 straight to 2, so the count
    // rises to 1 there and stays.
    EXPECT_EQ((std::vector<int>{0, 0, 0, 0, 1, 1, 1}), lost);
}

TEST_F(FrameIntakeTest, ManyLostStillsAreSignalledOncePerRun)
{
    Frame frame(8, 8);
    for (int i = 0; i < 40; ++i) {
        frame.Exposure(1);  // every second one is a loss
        frame.Deliver();
    }
    // Many losses in one run give a single signal; after ResetLostWatch a new run of losses
    // signals again, making 2.
    EXPECT_EQ(1, host.signals);
    Global::g_intake.ResetLostWatch();
    for (int i = 0; i < 12; ++i) {
        frame.Exposure(2);
        frame.Deliver();
    }
    EXPECT_EQ(2, host.signals);
}

TEST_F(FrameIntakeTest, OlderFirmwareIsNeverSignalled)
{
    host.firmware = 8197;
    Frame frame(8, 8);
    for (int i = 0; i < 40; ++i) {
        frame.Exposure(1);
        frame.Deliver();
    }
    // With this firmware value losses are still counted, more than four, yet never signalled.
    EXPECT_EQ(0, host.signals);
    EXPECT_GT(Global::g_intake.LostCount(), 4);
}

TEST_F(FrameIntakeTest, PreviewFramePublishesTurnedAndAdjustedPictures)
{
    host.scanMode = 1;
    Frame frame(640, 480);
    frame.Exposure(FrameInfo::kExposureNone, 9);
    FrameInfo seen;
    // Nothing is new before the first delivery.
    EXPECT_FALSE(Global::g_intake.latest.TakeNew(seen));
    frame.Deliver();
    frame.Deliver();

    const DisplayRecord::Snapshot shown = Global::g_intake.display.Take();
    // Two deliveries give a count of 2 and two repaints, and no still record is queued.
    EXPECT_EQ(2, shown.count);
    ASSERT_TRUE(shown.raw && shown.processed);
    EXPECT_FALSE(shown.alt);
    // The 640 × 480 preview comes out at the still size, 1944 × 2176, turned like a still.
    EXPECT_EQ(1944, shown.raw->GetWidth());
    EXPECT_EQ(2176, shown.raw->GetHeight());
    EXPECT_EQ(0xAD, shown.processed->GetData()[0]);
    EXPECT_NE(0xAD, shown.raw->GetData()[0]);
    EXPECT_EQ(9, shown.info.FrameNumber());
    EXPECT_EQ(2, host.repaints);
    EXPECT_EQ(0u, Global::g_intake.stills.Size());
    EXPECT_TRUE(Global::g_intake.latest.TakeNew(seen));
    EXPECT_EQ(9, seen.FrameNumber());
    // Each new frame info is reported once; a second take finds nothing.
    EXPECT_FALSE(Global::g_intake.latest.TakeNew(seen));
}

// Preview pictures are scaled when first looked at, once; a still shown over a preview
// leaves the preview's processed picture owed and scaled as before.
TEST_F(FrameIntakeTest, PreviewPicturesAreScaledOnceWhenFirstTaken)
{
    host.scanMode = 1;
    Frame frame(640, 480);
    frame.Exposure(FrameInfo::kExposureNone, 3);
    frame.Deliver();
    const DisplayRecord::Snapshot first = Global::g_intake.display.Take();
    const DisplayRecord::Snapshot again = Global::g_intake.display.Take();
    ASSERT_TRUE(first.raw && first.processed);
    // A second Take returns the same picture objects, so the scaling happened once.
    EXPECT_EQ(first.raw, again.raw);
    EXPECT_EQ(first.processed, again.processed);

    frame.Deliver();
    auto still = std::make_shared<const wxImage>(20, 10);
    Global::g_intake.display.PublishStill(still, FrameInfo());
    const DisplayRecord::Snapshot shown = Global::g_intake.display.Take();
    EXPECT_EQ(still, shown.raw);
    ASSERT_TRUE(shown.processed);
    // The processed picture is the second preview frame's, not the one taken before, scaled and
    // adjusted like it.
    EXPECT_NE(first.processed, shown.processed);
    EXPECT_EQ(wxSize(1944, 2176), shown.processed->GetSize());
    EXPECT_EQ(0xAD, shown.processed->GetData()[0]);

    // A window's pictures come scaled, and the same whichever way.
    Global::g_intake.display.ScaleOnArrival(true);
    frame.Deliver();
    const DisplayRecord::Snapshot arrived = Global::g_intake.display.Take();
    Global::g_intake.display.ScaleOnArrival(false);
    ASSERT_TRUE(arrived.raw && arrived.processed);
    EXPECT_EQ(wxSize(1944, 2176), arrived.raw->GetSize());
    // Sizes first, then every byte at three per pixel.
    const auto samePixels = [](const wxImage& a, const wxImage& b) {
        return a.GetSize() == b.GetSize() &&
               std::equal(a.GetData(), a.GetData() + size_t(a.GetWidth()) * a.GetHeight() * 3, b.GetData());
    };
    EXPECT_TRUE(samePixels(*arrived.raw, *first.raw));
    EXPECT_TRUE(samePixels(*arrived.processed, *first.processed));
}

TEST_F(FrameIntakeTest, PreviewSampleIsUpright)
{
    Frame frame(8, 4);
    const wxImage sample = FrameIntake::SampleFrame(frame.pixels.data(), 8, 4, 8, 4);
    // top row of the picture = last buffer row
    EXPECT_EQ(3, sample.GetBlue(0, 0));
    EXPECT_EQ(0, sample.GetBlue(0, 3));
    EXPECT_EQ(5, sample.GetGreen(5, 0));
}
}

// Every pixel of the turned still is buffer row x, column y with its bytes reversed, for
// sizes that fill the turn's blocks and strips exactly, leave rests, or are too narrow
// for a block at all.
TEST(FrameIntakeTurn, EveryPixelComesFromItsBufferPlace)
{
    for (const auto& [width, height] : std::vector<std::pair<int, int>>{
             {2176, 1944}, {131, 67}, {70, 9}, {24, 64}, {7, 5}, {5, 4}, {1, 1}}) {
        std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 3);
        for (size_t i = 0; i < frame.size(); ++i)
            frame[i] = static_cast<uint8_t>(i * 7 + i / 251);
        const wxImage still = FrameIntake::TurnFrame(frame.data(), width, height);
        ASSERT_EQ(still.GetWidth(), height);
        ASSERT_EQ(still.GetHeight(), width);
        const uint8_t* out = still.GetData();
        for (int y = 0; y < width; ++y)
            for (int x = 0; x < height; ++x) {
                // In the buffer x is the row and y the column; in the still y is the row, width
                // rows down, and x the column, height pixels across.
                const uint8_t* in = &frame[(static_cast<size_t>(x) * width + y) * 3];
                const uint8_t* p = out + (static_cast<size_t>(y) * height + x) * 3;
                ASSERT_TRUE(p[0] == in[2] && p[1] == in[1] && p[2] == in[0])
                    << width << " x " << height << " at " << x << "," << y;
            }
    }
}
