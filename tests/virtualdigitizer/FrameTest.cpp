// Frames: where the status block sits, the capture cycle and its frame numbers, the
// reel's end, the film's geometry and orientation, and the empty gate's resolution.
#include "DeviceFixture.h"
#include "ParamName.h"
#include "FilmGeometry.h"

#include <jpeglib.h>

#include <algorithm>
#include <cmath>

namespace {

using FrameTest = DeviceFixture;

// Only the JPEG header is read from memory; the check passes when the header parses and its width
// and height equal the ones given.
bool DecodesTo(const uint8_t* data, size_t length, int width, int height)
{
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(length));
    bool ok = jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK && int(info.image_width) == width &&
              int(info.image_height) == height;
    jpeg_destroy_decompress(&info);
    return ok;
}

struct PlacementCase {
    int width, height;
    uint32_t subtype;
};
void PrintTo(const PlacementCase& c, std::ostream* os)
{
    // Spells the subtype as its four characters, low byte first, so a case prints as that code
    // followed by its size.
    const char code[5] = {char(c.subtype), char(c.subtype >> 8), char(c.subtype >> 16), char(c.subtype >> 24), 0};
    *os << code << " " << c.width << "x" << c.height;
}

class TrailerPlacement : public DeviceFixture, public ::testing::WithParamInterface<PlacementCase> {};

// Takes the second frame of a fresh stream and reads its status block through TrailerOf, then
// checks exposure type, sensor state and frame number 0.
TEST_P(TrailerPlacement, StatusBlockWhereTheLibraryLooks)
{
    const PlacementCase& c = GetParam();
    Open();
    StartStream(c.width, c.height, c.subtype);
    ASSERT_TRUE(m_frames.WaitForCount(2));
    m_device->StopStreaming();
    std::vector<uint8_t> frame = m_frames.Frames()[1];
    // A UYVY frame must be exactly two bytes per pixel with nothing appended, so TrailerOf has to
    // find the status block within the picture bytes.
    if (c.subtype == kSubtypeUYVY) {
        ASSERT_EQ(frame.size(), size_t(c.width) * size_t(c.height) * 2);
    } else {
        // For MJPG the status block follows the JPEG data. The frame must exceed kBytes plus the
        // four marker bytes, and the JPEG part runs from start-of-image FF D8 to end-of-image FF
        // D9, ending exactly kBytes before the frame's end.
        ASSERT_GT(frame.size(), StatusTrailer::kBytes + 4);
        size_t jpegBytes = frame.size() - StatusTrailer::kBytes;
        EXPECT_EQ(frame[0], 0xFF);
        EXPECT_EQ(frame[1], 0xD8);
        EXPECT_EQ(frame[jpegBytes - 2], 0xFF);
        EXPECT_EQ(frame[jpegBytes - 1], 0xD9);
        EXPECT_TRUE(DecodesTo(frame.data(), jpegBytes, c.width, c.height));
    }
    StatusTrailer trailer = TrailerOf(frame);
    EXPECT_EQ(trailer.exposureType, StatusTrailer::kNoExposureType);
    EXPECT_EQ(trailer.sensor, StatusTrailer::FilmPresent);
    EXPECT_EQ(trailer.frameNumber, 0);
}

INSTANTIATE_TEST_SUITE_P(Formats, TrailerPlacement,
                         ::testing::Values(PlacementCase{2176, 1944, kSubtypeUYVY},
                                           PlacementCase{2176, 1944, kSubtypeMJPG},
                                           PlacementCase{1088, 972, kSubtypeMJPG},
                                           PlacementCase{1088, 972, kSubtypeUYVY}), ParamName());

class CaptureTest : public DeviceFixture {
protected:
    // Opens the scenario, enters private mode, streams the small UYVY format, writes code 0x0002
    // with value 2, and then waits for at least count stills. More stills can arrive before the
    // copy, so the list is cut to count. The wait's result is not checked, so a timeout gives a
    // shorter list that fails on its size in ExpectStills.
    std::vector<StatusTrailer> Capture(const std::string& scenario, size_t count)
    {
        Open(scenario);
        EnterPrivateMode();
        StartStream(1088, 972, kSubtypeUYVY);
        Write(0x0002, 2);
        m_frames.WaitFor([&](const auto& all) { return Stills(Trailers(all)).size() >= count; });
        std::vector<StatusTrailer> stills = Stills(Trailers(m_frames.Frames()));
        stills.resize(std::min(stills.size(), count));
        return stills;
    }
};

// One still's expected trailer fields, written in the tests as braces in the order frame number,
// exposure type, sensor.
struct Expected {
    int frame;
    int exposure;
    int sensor;
};

// Requires equal counts first, then compares in order; each mismatch names the still's index.
void ExpectStills(const std::vector<StatusTrailer>& stills, const std::vector<Expected>& expected)
{
    ASSERT_EQ(stills.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(stills[i].frameNumber, expected[i].frame) << "still " << i;
        EXPECT_EQ(stills[i].exposureType, expected[i].exposure) << "still " << i;
        EXPECT_EQ(stills[i].sensor, expected[i].sensor) << "still " << i;
    }
}

// Each film frame gives three stills with exposure types 1, 0, 2 before the frame number advances,
// and capture times rise strictly from one still to the next.
TEST_F(CaptureTest, ExposuresCycleOneZeroTwoFrameByFrame)
{
    std::vector<StatusTrailer> stills = Capture("", 9);
    ExpectStills(stills, {{0, 1, 0}, {0, 0, 0}, {0, 2, 0}, {1, 1, 0}, {1, 0, 0}, {1, 2, 0}, {2, 1, 0}, {2, 0, 0},
                          {2, 2, 0}});
    EXPECT_TRUE(std::is_sorted(stills.begin(), stills.end(), [](const auto& a, const auto& b) {
        return a.captureSeconds < b.captureSeconds;
    }));
}

// A two-frame reel captures frames 0 and 1 normally. The next cycle keeps frame number 1 and
// reports sensor 1. Afterwards bit 0x02 of code 0x0280 and bit 0x8000 of code 0x1100, both set by
// default in the register table, read cleared.
TEST_F(CaptureTest, ReelEndReportsNoFilm)
{
    std::vector<StatusTrailer> stills = Capture("[film]\nframes = 2\n", 9);
    ExpectStills(stills, {{0, 1, 0}, {0, 0, 0}, {0, 2, 0}, {1, 1, 0}, {1, 0, 0}, {1, 2, 0}, {1, 1, 1}, {1, 0, 1},
                          {1, 2, 1}});
    int32_t filmStatus = -1, control = -1;
    ASSERT_TRUE(Read(0x0280, &filmStatus));
    ASSERT_TRUE(Read(0x1100, &control));
    EXPECT_EQ(filmStatus & 0x02, 0);
    EXPECT_EQ(control & 0x8000, 0);
}

// jam_at = 1 with jam_stills = 4 makes stills 3 to 6 report sensor 2. The exposure cycle keeps
// turning while the frame stays 0, and only after stills 7 and 8 finish a cycle does frame 1
// begin.
TEST_F(CaptureTest, JamHoldsTheFilmForTheGivenStills)
{
    std::vector<StatusTrailer> stills = Capture("[faults]\njam_at = 1\njam_stills = 4\n", 12);
    ExpectStills(stills, {{0, 1, 0}, {0, 0, 0}, {0, 2, 0}, {0, 1, 2}, {0, 0, 2}, {0, 2, 2}, {0, 1, 2}, {0, 0, 0},
                          {0, 2, 0}, {1, 1, 0}, {1, 0, 0}, {1, 2, 0}});
}

// "lost = 1:0, 2:2" drops exposure 0 of frame 1 and exposure 2 of frame 2, so nine stills become
// seven and the rest keep their order.
TEST_F(CaptureTest, LostExposureIsNotSent)
{
    std::vector<StatusTrailer> stills = Capture("[faults]\nlost = 1:0, 2:2\n", 7);
    ExpectStills(stills, {{0, 1, 0}, {0, 0, 0}, {0, 2, 0}, {1, 1, 0}, {1, 2, 0}, {2, 1, 0}, {2, 0, 0}});
}

// ---- Pictures ----------------------------------------------------------------

// A full UYVY preview frame of the scenario, as the program's quarter turn sees it.
class PictureTest : public DeviceFixture {
protected:
    // Stops the stream after the first frame so that no later frame changes the list before it is
    // returned.
    std::vector<uint8_t> Picture(const std::string& scenario)
    {
        Open(scenario);
        StartStream(2176, 1944, kSubtypeUYVY);
        EXPECT_TRUE(m_frames.WaitForCount(1));
        m_device->StopStreaming();
        return m_frames.Frames()[0];
    }
    int Luma(const std::vector<uint8_t>& frame, int column, int row) const
    {
        // Column and row are turned coordinates: the turned picture is 1944 columns wide and 2176
        // rows high.
        return TurnedLuma(frame, 2176, 1944, column, row);
    }
    // Centres of the bright runs down one turned column.
    std::vector<int> BrightRuns(const std::vector<uint8_t>& frame, int column, std::vector<int>* lengths) const
    {
        std::vector<int> centres;
        int start = -1;
        // Runs one row past the last, and that row is never bright, so a run touching the bottom
        // is still closed and counted.
        for (int row = 0; row <= 2176; ++row) {
            bool bright = row < 2176 && Luma(frame, column, row) > 120;
            if (bright && start < 0)
                start = row;
            if (!bright && start >= 0) {
                // A run over rows 10 to 19 closes at row 20, giving centre (10 + 19) / 2 = 14 and
                // length 20 - 10 = 10.
                centres.push_back((start + row - 1) / 2);
                if (lengths)
                    lengths->push_back(row - start);
                start = -1;
            }
        }
        return centres;
    }
};

// The program's gate measurement: luma (3R + 6G + B) / 10 of the turned picture,
// edges where two thirds of a column pass the dark mean + 10.
double MeasureGate(const std::vector<uint8_t>& uyvy, int width, int height)
{
    // The turn sends source pixel (x, y) to turned column height-1-y and row x, so source width
    // becomes turned height.
    const int turnedWidth = height, turnedHeight = width;
    std::vector<uint8_t> luma(size_t(turnedWidth) * size_t(turnedHeight));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Two UYVY pixels share one 4-byte group U Y0 V Y1. x & ~1 finds the group and x's low
            // bit picks Y0 or Y1. RGB follows from integer BT.601 coefficients scaled by 1000 and
            // clamped to 0–255.
            const uint8_t* group = &uyvy[(size_t(y) * size_t(width) + size_t(x & ~1)) * 2];
            int Y = group[(x & 1) ? 3 : 1], U = group[0] - 128, V = group[2] - 128;
            int r = std::clamp((1000 * Y + 1402 * V) / 1000, 0, 255);
            int g = std::clamp((1000 * Y - 344 * U - 716 * V) / 1000, 0, 255);
            int b = std::clamp((1000 * Y + 1772 * U) / 1000, 0, 255);
            int column = height - 1 - y, row = x;
            luma[size_t(row) * size_t(turnedWidth) + size_t(column)] = uint8_t((3 * r + 6 * g + b) / 10);
        }
    auto columnAt = [&](int column, int threshold) {
        int count = 0;
        for (int row = 0; row < turnedHeight; ++row)
            count += luma[size_t(row) * size_t(turnedWidth) + size_t(column)] >= threshold;
        return count;
    };
    // The dark mean is taken over the 50 outermost columns on each side, 100 samples per row,
    // hence the divisor turnedHeight * 100.
    int64_t sum = 0;
    for (int row = 0; row < turnedHeight; ++row)
        for (int i = 0; i < 50; ++i)
            sum += luma[size_t(row) * size_t(turnedWidth) + size_t(i)] +
                   luma[size_t(row) * size_t(turnedWidth) + size_t(turnedWidth - 1 - i)];
    int threshold = int(sum / (int64_t(turnedHeight) * 100)) + 10;
    // A column counts as gate when 66% of its rows reach the threshold: 1436 of 2176 rows.
    int need = turnedHeight * 66 / 100;
    int left = 0, right = 0;
    for (int c = 0; c < turnedWidth && !left; ++c)
        if (columnAt(c, threshold) >= need)
            left = c;
    for (int c = turnedWidth - 1; c >= 0 && !right; --c)
        if (columnAt(c, threshold) >= need)
            right = c;
    int diff = right - left;
    // No edge found, or edges on both outermost columns, gives -1.
    if (diff <= 0 || diff == turnedWidth - 1)
        return -1;
    // Worked example: edges 1596 columns apart give a margin of 65 and then 1531 × 25.4 / 7.2 ≈
    // 5401 dpi.
    int margin = diff * 41 / 1000;
    return float((diff - margin) * 25.4 / 7.2);
}

struct GateCase {
    const char* scenario;
    int dpi;
};
void PrintTo(const GateCase& c, std::ostream* os) { *os << c.dpi << " dpi"; }

class EmptyGate : public PictureTest, public ::testing::WithParamInterface<GateCase> {};

// With no film loaded the trailer reports NoFilm. The gate measured from the picture must lie
// between 5200 and 5800 and within 10 of the scenario's dpi, which is 5400 when none is given.
TEST_P(EmptyGate, MeasuredResolutionIsTheStoredOne)
{
    std::vector<uint8_t> frame = Picture(std::string("[film]\nloaded = 0\n") + GetParam().scenario);
    EXPECT_EQ(TrailerOf(frame).sensor, StatusTrailer::NoFilm);
    double dpi = MeasureGate(frame, 2176, 1944);
    EXPECT_GE(dpi, 5200);
    EXPECT_LE(dpi, 5800);
    EXPECT_NEAR(dpi, GetParam().dpi, 10);
}

INSTANTIATE_TEST_SUITE_P(Resolutions, EmptyGate,
                         ::testing::Values(GateCase{"", 5400}, GateCase{"[device]\ndpi = 5600\n", 5600},
                                           GateCase{"[device]\nkind = 7\ndpi = 5250\n", 5250}), ParamName());

struct HoleCase {
    int kind;
    int holeCentreRow;  // after the turn, film on position
};
void PrintTo(const HoleCase& c, std::ostream* os) { *os << "kind " << c.kind; }

class HolePlacement : public PictureTest, public ::testing::WithParamInterface<HoleCase> {};

// Holes at the left after the turn, at the real pitch, the length the search expects.
TEST_P(HolePlacement, HolesAtTheLeftAtTheRealPitch)
{
    const HoleCase& c = GetParam();
    std::vector<uint8_t> frame = Picture("[device]\nkind = " + std::to_string(c.kind) + "\n");
    FilmGeometry g = FilmGeometry::For(c.kind, 5400);
    // Scans down the turned column through the middle of the hole's width.
    int column = g.holeLeft + g.holeWidth / 2;
    std::vector<int> lengths;
    std::vector<int> runs = BrightRuns(frame, column, &lengths);
    ASSERT_GE(runs.size(), 2u);
    // Picks the run whose centre lies nearest the expected hole centre. It must not be the first
    // run, because the distance to the run before it gives the pitch.
    auto nearest = std::min_element(runs.begin(), runs.end(),
                                    [&](int a, int b) { return std::abs(a - c.holeCentreRow) < std::abs(b - c.holeCentreRow); });
    EXPECT_NEAR(*nearest, c.holeCentreRow, 3);
    EXPECT_NEAR(lengths[size_t(nearest - runs.begin())], g.holeLength, 3);
    ASSERT_NE(nearest, runs.begin());
    EXPECT_NEAR(*nearest - *(nearest - 1), g.pitch, 3);
    // The hole's right edge: bright inside, dark film just past it, within the search's limits.
    int right = g.holeLeft + g.holeWidth - 1;
    // Two columns inside the right edge must be bright and three columns past it dark. The edge
    // itself must fall between columns 200 and 700, or 900 for kind 7.
    EXPECT_GT(Luma(frame, right - 2, c.holeCentreRow), 150);
    EXPECT_LT(Luma(frame, right + 3, c.holeCentreRow), 40);
    EXPECT_GE(right, 200);
    EXPECT_LE(right, c.kind == 7 ? 900 : 700);
    // The picture is darker than the hole.
    EXPECT_LT(Luma(frame, g.pictureLeft + g.pictureWidth / 2, 1088), Luma(frame, right - 2, c.holeCentreRow));
}

// Kind 6's hole centre is the middle row, 1088, of the 2176 turned rows; kind 7's lies 405 rows
// further down.
INSTANTIATE_TEST_SUITE_P(Formats, HolePlacement,
                         ::testing::Values(HoleCase{6, 1088}, HoleCase{7, 1088 + 405}), ParamName());

}  // namespace
