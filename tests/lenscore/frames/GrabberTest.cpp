/*
 * Checks the sample grabbers: Create picks a subclass from the gray16 flag, the device kind and
 * the preferred subtype, and BufferCB turns each raw frame into a bottom-up BGR preview handed to
 * the setup callback with a BitmapInfoHeader and the frame's status bytes. When the shared
 * CaptureState asks for a still, the same frame becomes a top-down RGB or 16-bit gray still in
 * StillStore, read under its lock, and stillState moves on, usually to StillSaved. The tests also
 * cover dropped bad frames, the static drop-all switch, frame count wrap, frame rate, raw dumps,
 * resizing and the record allocator. The last test drives a grabber from a second thread while the
 * main thread reads the store.
 */
#include "CSampleGrabberCB.h"
#include "CSampleGrabberCB_Gray16Bit.h"
#include "CSampleGrabberCB_MJPG.h"
#include "CSampleGrabberCB_RGB24.h"
#include "CSampleGrabberCB_UYVY_Kadrix.h"
#include "CSampleGrabberCB_YUY2_Brisk.h"
#include "CSampleGrabberCB_YUY2_Tandem.h"
#include "CameraDevice.h"
#include "ImageRecord.h"
#include "JpegTestData.h"
#include "StillStore.h"
#include "YuvConverter.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <typeinfo>

namespace {

// Last delivery seen by Capture: the call count and copies of the pixels, the header and the
// status bytes.
struct Delivered {
    int calls = 0;
    std::vector<uint8_t> pixels;
    BitmapInfoHeader header{};
    std::vector<uint8_t> status;
};
// Capture gets no context argument, so it writes into this global, which SetUp resets before each
// test.
Delivered g_delivered;

void Capture(const uint8_t* pixels, int32_t length, const BitmapInfoHeader* header, const uint8_t* status)
{
    ++g_delivered.calls;
    g_delivered.pixels.assign(pixels, pixels + length);
    g_delivered.header = *header;
    // Always copies kStatusBlock840Bytes from status, the longest trailer in these tests; shorter
    // blocks are compared only over their own length.
    g_delivered.status.assign(status, status + kStatusBlock840Bytes);
}

// Narrows each int to a byte, so tests can write frames as lists of numbers.
std::vector<uint8_t> Rgb(std::initializer_list<int> values) { return std::vector<uint8_t>(values.begin(), values.end()); }

class GrabberTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_delivered = Delivered{};
        // The drop-all flag is static and shared by every grabber, so it is cleared at both ends
        // to keep one test's setting from leaking into the next.
        CSampleGrabberCB::SetDropAllFrames(false);
    }
    void TearDown() override { CSampleGrabberCB::SetDropAllFrames(false); }

    std::unique_ptr<CSampleGrabberCB> Make(int32_t kind, uint32_t subtype, int32_t width, int32_t height,
                                           bool gray16 = false)
    {
        GrabberSetup setup;
        setup.width = width;
        setup.height = height;
        setup.subtype = subtype;
        setup.kind = kind;
        // The grabber keeps a pointer to the fixture's state, which outlives every grabber a test
        // makes.
        setup.state = &state;
        setup.callback = Capture;
        // MJPG is preferred only for MJPG frames, otherwise YUY2; for kinds 1 and 8 this choice
        // alone switches between the MJPG and RGB24 grabbers.
        return CSampleGrabberCB::Create(gray16, subtype == kSubtypeMJPG ? kSubtypeMJPG : kSubtypeYUY2, setup);
    }

    // Feeds a frame as a still request from the running stream.
    void FeedStill(CSampleGrabberCB& grabber, const std::vector<uint8_t>& frame)
    {
        // Setting the request before the call makes this very frame the still.
        state.stillState = StillFromStream;
        grabber.BufferCB(0, frame.data(), frame.size());
    }

    static std::vector<uint8_t> StillPixels()
    {
        // The grabber writes the store on its streaming thread, so the copy is taken under the
        // store's lock.
        std::lock_guard<std::mutex> lock(StillStore::Lock());
        const StillImageRecord& store = StillStore::Record();
        return std::vector<uint8_t>(store.pixels, store.pixels + store.byteLength);
    }

    static StillImageRecord StillShape()
    {
        std::lock_guard<std::mutex> lock(StillStore::Lock());
        StillImageRecord shape = StillStore::Record();
        // Clears the pointer so the returned copy carries only the shape and cannot reach the
        // buffer after the lock is released.
        shape.pixels = nullptr;
        return shape;
    }

    CaptureState state;
};

TEST_F(GrabberTest, VariantChoice)
{
    struct Case {
        bool gray16;
        int32_t kind;
        uint32_t preferred;
        // Null means Create must return nullptr, as for kinds 0 and 10.
        const std::type_info* variant;  // null: no grabber
    };
    const Case cases[] = {
        {true, 6, kSubtypeMJPG, &typeid(CSampleGrabberCB_Gray16Bit)},
        {false, 2, kSubtypeYUY2, &typeid(CSampleGrabberCB_YUY2_Tandem)},
        {false, 3, kSubtypeMJPG, &typeid(CSampleGrabberCB_YUY2_Tandem)},
        {false, 4, kSubtypeYUY2, &typeid(CSampleGrabberCB_YUY2_Brisk)},
        {false, 6, kSubtypeYUY2, &typeid(CSampleGrabberCB_UYVY_Kadrix)},
        {false, 7, kSubtypeMJPG, &typeid(CSampleGrabberCB_MJPG)},
        {false, 1, kSubtypeMJPG, &typeid(CSampleGrabberCB_MJPG)},
        {false, 8, kSubtypeMJPG, &typeid(CSampleGrabberCB_MJPG)},
        {false, 1, kSubtypeYUY2, &typeid(CSampleGrabberCB_RGB24)},
        {false, 8, kSubtypeYUY2, &typeid(CSampleGrabberCB_RGB24)},
        {false, 5, kSubtypeMJPG, &typeid(CSampleGrabberCB_RGB24)},
        {false, 9, kSubtypeYUY2, &typeid(CSampleGrabberCB_RGB24)},
        {false, 0, kSubtypeYUY2, nullptr},
        {false, 10, kSubtypeYUY2, nullptr},
    };
    // Each case gets a fresh grabber with a 4 x 2 frame; kinds 2 and 3 give Tandem whatever
    // subtype is preferred, while kind 5 gives RGB24 even when MJPG is preferred.
    for (const Case& c : cases) {
        GrabberSetup setup;
        setup.width = 4;
        setup.height = 2;
        setup.kind = c.kind;
        auto grabber = CSampleGrabberCB::Create(c.gray16, c.preferred, setup);
        if (!c.variant) {
            EXPECT_EQ(grabber, nullptr) << "kind " << c.kind;
            continue;
        }
        ASSERT_NE(grabber, nullptr) << "kind " << c.kind;
        // typeid on the dereferenced pointer yields the dynamic type because the grabber class is
        // polymorphic.
        EXPECT_EQ(typeid(*grabber), *c.variant) << "kind " << c.kind;
    }
}

TEST_F(GrabberTest, KadrixStillAndPreviewGeometry)
{
    // UYVY uses 2 bytes a pixel.
    const int32_t width = 80;  // 160 bytes a row: the status block fits in the last row
    const int32_t height = 3;
    std::vector<uint8_t> frame(size_t(width) * height * 2);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = uint8_t(i * 7 + 3);
    auto grabber = Make(6, kSubtypeUYVY, width, height);
    FeedStill(*grabber, frame);
    EXPECT_EQ(state.stillState, StillSaved);

    const size_t rowRgb = size_t(width) * 3;
    std::vector<uint8_t> row0(rowRgb), row1(rowRgb), row0Bgr(rowRgb), row1Bgr(rowRgb);
    // Reference conversions of the two image rows; row 2 carries the status block and must come
    // out black in both products.
    YuvConverter::Row(&frame[0], width, row0.data(), YuvConverter::Order::Rgb, false);
    YuvConverter::Row(&frame[width * 2], width, row1.data(), YuvConverter::Order::Rgb, false);
    YuvConverter::Row(&frame[0], width, row0Bgr.data(), YuvConverter::Order::Bgr, false);
    YuvConverter::Row(&frame[width * 2], width, row1Bgr.data(), YuvConverter::Order::Bgr, false);
    std::vector<uint8_t> black(rowRgb, 0);

    const StillImageRecord shape = StillShape();
    EXPECT_EQ(shape.width, width);
    EXPECT_EQ(shape.height, height);
    EXPECT_EQ(shape.bitsPerSample, 8);
    EXPECT_EQ(shape.channels, 3);
    std::vector<uint8_t> expectedStill;
    // The still is top-down RGB: source rows 0 and 1, then a black row in place of the status row.
    for (const auto* row : {&row0, &row1, &black})
        expectedStill.insert(expectedStill.end(), row->begin(), row->end());
    EXPECT_EQ(StillPixels(), expectedStill);

    // The preview is bottom-up: memory rows 0, 1, 2 show source rows 1, 0 and the black status row.
    ASSERT_EQ(g_delivered.calls, 1);
    std::vector<uint8_t> expectedDib;
    for (const auto* row : {&row1Bgr, &row0Bgr, &black})
        expectedDib.insert(expectedDib.end(), row->begin(), row->end());
    EXPECT_EQ(g_delivered.pixels, expectedDib);
    EXPECT_EQ(g_delivered.header.biSize, 40u);
    EXPECT_EQ(g_delivered.header.biWidth, width);
    EXPECT_EQ(g_delivered.header.biHeight, height);
    EXPECT_EQ(g_delivered.header.biPlanes, 1);
    EXPECT_EQ(g_delivered.header.biBitCount, 24);
    // 0 is allowed for uncompressed RGB, where the size follows from width, height and bit count.
    EXPECT_EQ(g_delivered.header.biSizeImage, 0u);
    // The status bytes are passed raw from the start of row 2, at byte 80 * 2 * 2 = 320 of the
    // frame.
    EXPECT_TRUE(std::equal(g_delivered.status.begin(), g_delivered.status.begin() + kStatusBlockBytes,
                           frame.begin() + width * 2 * 2));
}

// The still is converted in one pass with the preview when a frame callback takes the
// preview, and alone without one; both give the same still.
TEST_F(GrabberTest, KadrixStillIsTheSameWithOrWithoutAPreviewConsumer)
{
    const int32_t width = 100;
    const int32_t height = 4;
    std::vector<uint8_t> frame(size_t(width) * height * 2);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = uint8_t(i * 13 + 5);
    std::vector<uint8_t> stills[2];
    for (bool consumer : {true, false}) {
        GrabberSetup setup;
        setup.width = width;
        setup.height = height;
        setup.subtype = kSubtypeUYVY;
        setup.kind = DeviceKindSuper8;
        setup.state = &state;
        // Without a callback the grabber has no preview consumer and converts the still on its
        // own.
        setup.callback = consumer ? Capture : nullptr;
        auto grabber = CSampleGrabberCB::Create(false, kSubtypeUYVY, setup);
        FeedStill(*grabber, frame);
        EXPECT_EQ(state.stillState, StillSaved) << "consumer " << consumer;
        stills[consumer] = StillPixels();
    }
    // Only the run with a consumer calls Capture.
    EXPECT_EQ(g_delivered.calls, 1);
    EXPECT_EQ(stills[0], stills[1]);
    ASSERT_EQ(stills[0].size(), size_t(width) * height * 3);
    std::vector<uint8_t> row(size_t(width) * 3);
    // Row 2 starts at byte 100 * 2 * 2 = 400 of the frame and must be the still's third row, at
    // byte 100 * 3 * 2 = 600.
    YuvConverter::Row(&frame[size_t(width) * 2 * 2], width, row.data(), YuvConverter::Order::Rgb, false);
    EXPECT_TRUE(std::equal(row.begin(), row.end(), stills[0].begin() + ptrdiff_t(width) * 3 * 2));
}

TEST_F(GrabberTest, Rgb24StillIsTopDownRgb)
{
    // A bottom-up BGR frame of 4 x 2: the bottom row is stored first.
    const std::vector<uint8_t> frame = Rgb({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12,  // bottom row
                                            21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32});
    auto grabber = Make(5, kSubtypeRGB24, 4, 2);
    FeedStill(*grabber, frame);
    EXPECT_EQ(state.stillState, StillSaved);
    // Rows swap and each pixel turns from BGR to RGB: the top row's first pixel 21, 22, 23 becomes
    // 23, 22, 21 at the start of the still.
    EXPECT_EQ(StillPixels(), Rgb({23, 22, 21, 26, 25, 24, 29, 28, 27, 32, 31, 30,  //
                                  3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}));
    // The preview is already bottom-up BGR, so it is the frame unchanged.
    EXPECT_EQ(g_delivered.pixels, frame);
}

TEST_F(GrabberTest, Gray16StillKeepsSamplesAndPreviewShowsHighBytes)
{
    // 2 x 2 little-endian samples; high bytes 0x10, 0x20 (row 0) and 0x30, 0x40 (row 1).
    const std::vector<uint8_t> frame = Rgb({0x01, 0x10, 0x02, 0x20, 0x03, 0x30, 0x04, 0x40});
    for (int32_t kind : {2, 6}) {
        // Kind 6 needs the gray16 flag for the 16-bit grabber, while kind 2 gets Tandem without
        // it.
        auto grabber = Make(kind, kSubtypeYUY2, 2, 2, kind == 6);
        // Tandem takes a still from the stream only when the frame has the preview size.
        state.previewSize = FrameSize{2, 2};
        FeedStill(*grabber, frame);
        EXPECT_EQ(state.stillState, StillSaved);
        const StillImageRecord shape = StillShape();
        EXPECT_EQ(shape.bitsPerSample, 16);
        EXPECT_EQ(shape.channels, 1);
        EXPECT_EQ(StillPixels(), frame);
        // Each high byte becomes a gray BGR pixel, with source row 1 (0x30, 0x40) first because
        // the preview is bottom-up.
        EXPECT_EQ(g_delivered.pixels, Rgb({0x30, 0x30, 0x30, 0x40, 0x40, 0x40, 0x10, 0x10, 0x10, 0x20, 0x20, 0x20}));
    }
}

TEST_F(GrabberTest, BriskTurnsBothProductsBy180Degrees)
{
    // 2 x 2: gray levels 0, 255 (row 0) and 16, 32 (row 1), neutral chroma.
    const std::vector<uint8_t> frame = Rgb({0x80, 0, 0x80, 255, 0x80, 16, 0x80, 32});
    auto grabber = Make(4, kSubtypeYUY2, 2, 2);
    FeedStill(*grabber, frame);
    // A 180-degree turn reverses the rows and mirrors each one: source row 1 (16, 32) becomes
    // still row 0 as 32, 16.
    EXPECT_EQ(StillPixels(), Rgb({32, 32, 32, 16, 16, 16, 255, 255, 255, 0, 0, 0}));
    // Memory row 0 (shown at the bottom) is source row 0 mirrored.
    EXPECT_EQ(g_delivered.pixels, Rgb({255, 255, 255, 0, 0, 0, 32, 32, 32, 16, 16, 16}));
}

std::vector<uint8_t> MjpgFrame(int width, int height, const std::vector<uint8_t>& trailer)
{
    // The trailer follows the JPEG data the way a device appends its status block.
    std::vector<uint8_t> frame = testjpeg::Encode(testjpeg::Gradient(width, height), width, height);
    frame.insert(frame.end(), trailer.begin(), trailer.end());
    return frame;
}

TEST_F(GrabberTest, MjpgDecodesAndKeepsTheTrailer)
{
    struct Case {
        int32_t kind;
        size_t trailerBytes;
    };
    // Kind 6 carries a 148-byte trailer and kind 8 an 840-byte one.
    for (const Case& c : {Case{6, 148}, Case{8, 840}}) {
        std::vector<uint8_t> trailer(c.trailerBytes);
        for (size_t i = 0; i < trailer.size(); ++i)
            trailer[i] = uint8_t(i + c.kind);
        const std::vector<uint8_t> frame = MjpgFrame(16, 8, trailer);
        testjpeg::Decoded reference;
        testjpeg::Decode(frame.data(), frame.size(), reference);

        auto grabber = Make(c.kind, kSubtypeMJPG, 16, 8);
        FeedStill(*grabber, frame);
        EXPECT_EQ(state.stillState, StillSaved);
        EXPECT_EQ(StillPixels(), reference.pixels);
        ASSERT_EQ(g_delivered.pixels.size(), reference.pixels.size());
        const size_t row = 16 * 3;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x)
                for (int ch = 0; ch < 3; ++ch)
                    ASSERT_EQ(g_delivered.pixels[y * row + x * 3 + ch], reference.pixels[(7 - y) * row + x * 3 + 2 - ch]);
        // Status begins with the bytes appended after the JPEG data.
        EXPECT_TRUE(std::equal(trailer.begin(), trailer.end(), g_delivered.status.begin()));
    }
}

TEST_F(GrabberTest, BadFramesAreDroppedUncounted)
{
    struct Case {
        const char* name;
        int32_t kind;
        uint32_t subtype;
        uint32_t preferred;
        std::vector<uint8_t> frame;
    };
    std::vector<uint8_t> corrupt = MjpgFrame(16, 8, std::vector<uint8_t>(148, 0));
    // Keeps the first two bytes and overwrites the rest of the header with 0xFF.
    for (size_t i = 2; i < 40; ++i)
        corrupt[i] = 0xFF;  // a header of markers only
    std::vector<uint8_t> truncated = MjpgFrame(16, 8, {});
    truncated.resize(100);
    // Cut in its scan data but longer than the trailer: libjpeg fills the rest with grey.
    std::vector<uint8_t> cutShort = MjpgFrame(16, 8, {});
    // Removes the last 12 bytes, cutting into the scan data.
    cutShort.resize(cutShort.size() - 12);
    const Case cases[] = {
        {"empty", 6, kSubtypeUYVY, kSubtypeYUY2, {}},
        {"short uyvy", 6, kSubtypeUYVY, kSubtypeYUY2, std::vector<uint8_t>(16 * 8 * 2 - 1, 0x80)},
        {"short rgb", 5, kSubtypeRGB24, kSubtypeYUY2, std::vector<uint8_t>(16 * 8 * 3 - 1, 0x80)},
        {"shorter than the trailer", 6, kSubtypeMJPG, kSubtypeMJPG, std::vector<uint8_t>(100, 0xFF)},
        {"kind 8 shorter than 840", 8, kSubtypeMJPG, kSubtypeMJPG, std::vector<uint8_t>(839, 0xFF)},
        {"corrupt jpeg", 6, kSubtypeMJPG, kSubtypeMJPG, corrupt},
        {"truncated jpeg", 6, kSubtypeMJPG, kSubtypeMJPG, truncated},
        {"jpeg cut short in its scan data", 6, kSubtypeMJPG, kSubtypeMJPG, cutShort},
        {"uyvy bytes to the jpeg grabber", 6, kSubtypeUYVY, kSubtypeMJPG, std::vector<uint8_t>(16 * 8 * 2, 0x80)},
        {"jpeg to the uyvy grabber", 6, kSubtypeMJPG, kSubtypeYUY2, MjpgFrame(16, 8, std::vector<uint8_t>(148))},
    };
    for (const Case& c : cases) {
        GrabberSetup setup;
        setup.width = 16;
        setup.height = 8;
        setup.subtype = c.subtype;
        setup.kind = c.kind;
        setup.state = &state;
        setup.callback = Capture;
        auto grabber = CSampleGrabberCB::Create(false, c.preferred, setup);
        ASSERT_NE(grabber, nullptr) << c.name;
        // Exact-size copies let the address sanitizer see any read past the frame.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[c.frame.size() + 1]);
        if (!c.frame.empty())
            std::memcpy(exact.get(), c.frame.data(), c.frame.size());
        // Each bad frame is fed both as plain preview and as a still request.
        for (int32_t stillState : {StillIdle, StillFromStream}) {
            state.stillState = stillState;
            g_delivered.calls = 0;
            // BufferCB returns 0 even for a dropped frame.
            EXPECT_EQ(grabber->BufferCB(0, c.frame.empty() ? nullptr : exact.get(), c.frame.size()), 0);
            EXPECT_EQ(g_delivered.calls, 0) << c.name;
            EXPECT_EQ(grabber->FrameCount(), 0) << c.name;
            // A pending still request survives a bad frame instead of being consumed or marked
            // saved.
            EXPECT_EQ(state.stillState, stillState) << c.name;
        }
    }
}

TEST_F(GrabberTest, DropAllFlagDropsEveryFrame)
{
    const std::vector<uint8_t> frame(4 * 2 * 3, 9);
    auto grabber = Make(5, kSubtypeRGB24, 4, 2);
    CSampleGrabberCB::SetDropAllFrames(true);
    grabber->BufferCB(0, frame.data(), frame.size());
    EXPECT_EQ(grabber->FrameCount(), 0);
    CSampleGrabberCB::SetDropAllFrames(false);
    grabber->BufferCB(0, frame.data(), frame.size());
    // Only the frame after the flag is cleared is counted and delivered.
    EXPECT_EQ(grabber->FrameCount(), 1);
    EXPECT_EQ(g_delivered.calls, 1);
}

TEST_F(GrabberTest, FrameCountWrapsToOne)
{
    const std::vector<uint8_t> frame(4 * 2 * 3, 9);
    auto grabber = Make(5, kSubtypeRGB24, 4, 2);
    // 2147483646 steps to 2147483647, the int32 maximum, and the next frame wraps to 1, never to 0
    // or a negative count.
    grabber->SetFrameCountForTest(2147483646);
    grabber->BufferCB(0, frame.data(), frame.size());
    EXPECT_EQ(grabber->FrameCount(), 2147483647);
    grabber->BufferCB(0, frame.data(), frame.size());
    EXPECT_EQ(grabber->FrameCount(), 1);
}

TEST_F(GrabberTest, FrameRateFromTwoPreviewFramesAndZeroWhileSwitching)
{
    const std::vector<uint8_t> frame(4 * 2 * 3, 9);
    auto grabber = Make(5, kSubtypeRGB24, 4, 2);
    grabber->BufferCB(0, frame.data(), frame.size());
    // One frame gives no interval yet, so the rate is 0.
    EXPECT_EQ(grabber->FrameRate(), 0.0);
    // 2 ms apart, so the interval, in milliseconds since rate times interval is 1000, is above 1.
    usleep(2000);
    grabber->BufferCB(0, frame.data(), frame.size());
    EXPECT_GT(grabber->FrameInterval(), 1.0);
    EXPECT_GT(grabber->FrameRate(), 0.0);
    EXPECT_NEAR(grabber->FrameRate() * grabber->FrameInterval(), 1000.0, 1e-6);
    state.stillState = StillSwitching;
    // While switching, rate and interval read 0 and the frame is not delivered, so calls stays 2.
    grabber->BufferCB(0, frame.data(), frame.size());
    EXPECT_EQ(grabber->FrameRate(), 0.0);
    EXPECT_EQ(grabber->FrameInterval(), 0.0);
    EXPECT_EQ(g_delivered.calls, 2);
}

TEST_F(GrabberTest, TandemStillWaitsForAFrameOfTheExpectedSize)
{
    const std::vector<uint8_t> frame(4 * 2 * 2, 0x40);
    struct Case {
        int32_t stillState;
        FrameSize preview;
        FrameSize still;
        int32_t after;
    };
    // The 4 x 2 frame becomes the still only when it matches the size the request waits for: the
    // preview size for StillFromStream and the still size for StillAtStillSize; otherwise the
    // request stays pending.
    const Case cases[] = {
        {StillFromStream, {4, 2}, {8, 8}, StillSaved},
        {StillFromStream, {8, 8}, {4, 2}, StillFromStream},
        {StillAtStillSize, {8, 8}, {4, 2}, StillSaved},
        {StillAtStillSize, {4, 2}, {8, 8}, StillAtStillSize},
    };
    for (const Case& c : cases) {
        auto grabber = Make(2, kSubtypeYUY2, 4, 2);
        state.previewSize = c.preview;
        state.stillSize = c.still;
        state.stillState = c.stillState;
        grabber->BufferCB(0, frame.data(), frame.size());
        EXPECT_EQ(state.stillState, c.after);
    }
}

TEST_F(GrabberTest, RawDumpWritesTheFrameAndReturnsToPreview)
{
    // The dump goes to RawData.raw in the current directory, so the test moves into a folder of
    // its own, named by process id.
    const auto folder = std::filesystem::temp_directory_path() / ("rawdump-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    {
        std::ofstream old("RawData.raw", std::ios::binary);
        old << std::string(100, 'x');  // longer than the frame: written from the start, not truncated
    }
    std::vector<uint8_t> frame(4 * 2 * 3);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = uint8_t(i);
    auto grabber = Make(5, kSubtypeRGB24, 4, 2);
    state.stillState = StillRawDump;
    grabber->BufferCB(0, frame.data(), frame.size());
    EXPECT_EQ(state.stillState, StillIdle);
    // A dumped frame is not delivered as preview.
    EXPECT_EQ(g_delivered.calls, 0);
    std::ifstream in("RawData.raw", std::ios::binary);
    const std::vector<uint8_t> written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The working directory is restored before any assertion, since a failing ASSERT returns at
    // once.
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
    // Still 100 bytes: the frame overwrote the start of the old file without truncating it.
    ASSERT_EQ(written.size(), 100u);
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), written.begin()));
}

TEST_F(GrabberTest, SetSizeChangesTheFrameGeometry)
{
    auto grabber = Make(5, kSubtypeRGB24, 4, 2);
    grabber->SetSize(2, 2);
    const std::vector<uint8_t> frame(2 * 2 * 3, 7);
    // A 2 x 2 frame is taken as complete after SetSize, and the header reports the new geometry.
    grabber->BufferCB(0, frame.data(), frame.size());
    EXPECT_EQ(g_delivered.header.biWidth, 2);
    EXPECT_EQ(g_delivered.header.biHeight, 2);
}

TEST(ImageRecord, ReallocationRule)
{
    StillImageRecord record{0, 0, 0, 0, nullptr, 0};
    ASSERT_TRUE(ImageRecord::Reallocate(record, 4, 2, 8, 3));
    // 4 x 2 pixels at 8 bits and 3 channels is 24 bytes.
    EXPECT_EQ(record.byteLength, 24);
    record.pixels[0] = 5;
    const uint8_t* kept = record.pixels;
    // The same shape keeps both the buffer and its contents.
    ASSERT_TRUE(ImageRecord::Reallocate(record, 4, 2, 8, 3));
    EXPECT_EQ(record.pixels, kept);
    EXPECT_EQ(record.pixels[0], 5);
    ASSERT_TRUE(ImageRecord::Reallocate(record, 4, 2, 16, 1));
    // 4 x 2 at 16 bits and 1 channel is 16 bytes, in a new buffer that reads 0.
    EXPECT_EQ(record.byteLength, 16);
    EXPECT_EQ(record.pixels[0], 0);
    // A zero dimension fails and leaves no buffer.
    EXPECT_FALSE(ImageRecord::Reallocate(record, 0, 2, 8, 3));
    EXPECT_EQ(record.pixels, nullptr);
    // 65536 x 65536 x 2 bytes x 3 channels is refused.
    EXPECT_FALSE(ImageRecord::Reallocate(record, 65536, 65536, 16, 3));
    ImageRecord::Release(record);
}

}  // namespace

namespace {

// A streaming thread taking stills while another thread reads the still store under
// the still lock and polls the rates, as GetStillImage and GetFrameRate do.
TEST(GrabberThreads, StillsAndReadersShareTheStoreSafely)
{
    CaptureState state;
    GrabberSetup setup;
    setup.width = 32;
    setup.height = 8;
    setup.subtype = kSubtypeUYVY;
    setup.kind = DeviceKindSuper8;
    setup.state = &state;
    setup.callback = [](const uint8_t*, int32_t, const BitmapInfoHeader*, const uint8_t*) {};
    auto grabber = CSampleGrabberCB::Create(false, kSubtypeUYVY, setup);
    ASSERT_NE(grabber, nullptr);
    const std::vector<uint8_t> frame(32 * 8 * 2, 0x80);
    std::atomic<bool> done{false};
    std::atomic<int> stills{0};
    std::atomic<int32_t> frames{0};
    std::thread streaming([&] {
        // Until the reader has taken a few stills (bounded, so a fault cannot hang the test).
        for (int i = 0; stills < 5 && i < 2000000; ++i) {
            int32_t idle = StillIdle;
            // Every fourth frame requests a still, and the compare-exchange only moves from idle,
            // so a still not yet read is never overwritten.
            if (i % 4 == 0)
                state.stillState.compare_exchange_strong(idle, StillFromStream);
            grabber->BufferCB(0, frame.data(), frame.size());
            ++frames;
        }
        done = true;
    });
    while (!done) {
        // The reader takes each saved still under the grabber's still lock, then sets idle so the
        // streaming thread can ask again.
        if (state.stillState == StillSaved) {
            std::lock_guard<std::mutex> lock(grabber->StillLock());
            const StillImageRecord& store = StillStore::Record();
            EXPECT_EQ(store.width, 32);
            // The last row carries the status block and is black in the still.
            EXPECT_EQ(store.pixels[store.byteLength - 1], 0);  // the status row is black
            ++stills;
            state.stillState = StillIdle;
        }
        // Rate and count are polled while the other thread writes them.
        EXPECT_GE(grabber->FrameRate(), 0.0);
        EXPECT_GE(grabber->FrameCount(), 0);
    }
    streaming.join();
    // Every frame is valid, so each one was counted.
    EXPECT_EQ(grabber->FrameCount(), frames.load());
    EXPECT_GE(stills, 5);
}

}  // namespace
