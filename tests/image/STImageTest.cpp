/*
 * Exercises STImage's buffer handling (allocation, pasting and bilinear resizing at 8 and 16
 * bits), its JPEG encoding and decoding, the wxImage JPEG helpers, and the STMutex lock with its
 * STAutoMutex scope guard. The JPEG tests share the STImageJpeg fixture: they write real files
 * into its TempDir and read them back as raw bytes. FindMarker walks the JPEG header segments, so
 * tests can check the APP0, COM and SOF contents directly or damage them on purpose. The
 * damaged-file test counts entries under /proc/self/fd, so that check needs a Linux-style proc
 * file system.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <vector>

#include <wx/image.h>

#include "image/STAutoMutex.h"
#include "image/STImage.h"
#include "LogCapture.h"
#include "TempDir.h"

namespace {

// An unopened file yields an empty vector, because the stream's iterators compare equal at once.
std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The directory iterator's own open handle is counted too, so only the difference between two
// counts taken the same way means anything.
size_t OpenDescriptors()
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

// A smooth RGB gradient survives JPEG with small errors.
void FillGradient(STImage& image)
{
    // Each sample is (2x + y + 40c) mod 256; for example x = 10, y = 5, c = 1 gives 65.
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            for (int c = 0; c < image.channels; ++c)
                image.data[(static_cast<size_t>(y) * image.width + x) * image.channels + c] =
                    static_cast<uint8_t>((x * 2 + y + c * 40) & 0xFF);
}

// Offset of the first marker `code` after SOI, or npos.
size_t FindMarker(const std::vector<uint8_t>& jpeg, uint8_t code)
{
    // Starts at 2 to skip the SOI marker. Each step jumps by the segment's big-endian length,
    // which counts its own two bytes but not the FF marker pair; for example, an APP0 at offset 2
    // with length 16 moves the walk to 20. The walk stops at the first position not holding 0xFF.
    size_t pos = 2;
    while (pos + 4 <= jpeg.size() && jpeg[pos] == 0xFF) {
        if (jpeg[pos + 1] == code)
            return pos;
        pos += 2 + (jpeg[pos + 2] << 8 | jpeg[pos + 3]);
    }
    return std::string::npos;
}

class STImageJpeg : public ::testing::Test {
protected:
    TempDir dir;
    std::string SaveGradient(const std::string& name, int w = 64, int h = 48)
    {
        STImage image;
        EXPECT_TRUE(image.Allocate(w, h, 8, 3));
        FillGradient(image);
        const std::string path = dir.File(name);
        // The false flag leaves the COM segment out, as the comment test shows.
        EXPECT_TRUE(image.SaveJpeg(path, 90, false));
        return path;
    }
};

}  // namespace

// Allocate reuses the buffer only when the shape is unchanged. It sizes 16-bit samples at two
// bytes each (640 x 480 x 2, rows of 1280 bytes) and refuses a zero width or a 12-bit depth.
TEST(STImageRecord, AllocateKeepsBufferOnlyForSameShape)
{
    STImage image;
    EXPECT_EQ(image.data, nullptr);
    ASSERT_TRUE(image.Allocate(640, 480, 8, 3));
    const uint8_t* first = image.data;
    ASSERT_TRUE(image.Allocate(640, 480, 8, 3));
    EXPECT_EQ(image.data, first);
    ASSERT_TRUE(image.Allocate(640, 480, 16, 1));
    EXPECT_EQ(image.BufferSize(), 640u * 480u * 2u);
    EXPECT_EQ(image.RowSize(), 1280u);
    image.Clear();
    EXPECT_EQ(image.data[0], 0);
    EXPECT_EQ(image.data[image.BufferSize() - 1], 0);
    EXPECT_FALSE(image.Allocate(0, 10, 8, 3));
    EXPECT_FALSE(image.Allocate(10, 10, 12, 3));
}

TEST(STImageRecord, PasteCopiesRowsAtOffsetAndClipsAtTheBorder)
{
    STImage canvas, tile;
    ASSERT_TRUE(canvas.Allocate(6, 4, 8, 1));
    canvas.Clear();
    ASSERT_TRUE(tile.Allocate(3, 2, 8, 1));
    for (int i = 0; i < 6; ++i)
        tile.data[i] = static_cast<uint8_t>(i + 1);
    // The 3 x 2 tile lands in columns 2 to 4 of rows 1 and 2; with a canvas 6 wide, row 1 starts
    // at index 6.
    canvas.Paste(2, 1, tile);
    const std::vector<uint8_t> expected = {0, 0, 0, 0, 0, 0,  //
                                           0, 0, 1, 2, 3, 0,  //
                                           0, 0, 4, 5, 6, 0,  //
                                           0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(canvas.data, canvas.data + 24), expected);
    canvas.Paste(4, 3, tile);  // only the top-left 2 x 1 fits
    // At (4, 3), only columns 4 and 5 of row 3 remain, at indices 3 * 6 + 4 = 22 and 23, and they
    // receive the tile's first two samples.
    EXPECT_EQ(canvas.data[22], 1);
    EXPECT_EQ(canvas.data[23], 2);
}

struct ResizeCase {
    const char* name;
    int srcW, srcH;
    std::vector<int> src;
    int dstW, dstH;
    std::vector<int> expected;
};
void PrintTo(const ResizeCase& c, std::ostream* os) { *os << c.name; }

class STImageResize : public ::testing::TestWithParam<ResizeCase> {};

TEST_P(STImageResize, HundredthsBilinear)
{
    const ResizeCase& c = GetParam();
    // Each case runs at both depths. The 16-bit samples are the 8-bit values times 257, so
    // dividing back by 257 compares them against the same expected numbers.
    for (int bits : {8, 16}) {
        STImage src, dst;
        ASSERT_TRUE(src.Allocate(c.srcW, c.srcH, bits, 1));
        for (size_t i = 0; i < c.src.size(); ++i) {
            if (bits == 8)
                src.data[i] = static_cast<uint8_t>(c.src[i]);
            else
                reinterpret_cast<uint16_t*>(src.data)[i] = static_cast<uint16_t>(c.src[i] * 257);
        }
        ASSERT_TRUE(dst.ResizeFrom(src, c.dstW, c.dstH));
        ASSERT_EQ(dst.bits, bits);
        for (size_t i = 0; i < c.expected.size(); ++i) {
            const int got = bits == 8 ? dst.data[i] : reinterpret_cast<uint16_t*>(dst.data)[i] / 257;
            EXPECT_EQ(got, c.expected[i]) << c.name << " bits " << bits << " sample " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, STImageResize,
    ::testing::Values(
        // 4 x 4 -> 2 x 2: samples at source positions 0 and 2 in each direction
        ResizeCase{"halve", 4, 4, {0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23, 30, 31, 32, 33}, 2, 2, {0, 2, 20, 22}},
        // 2 -> 4: steps of 50 hundredths; the last columns clip at the right edge
        ResizeCase{"widen", 2, 1, {100, 200}, 4, 1, {100, 150, 200, 200}},
        // 3 -> 2: step 150, the second sample halfway between columns 1 and 2
        ResizeCase{"three to two", 3, 1, {0, 100, 200}, 2, 1, {0, 150}},
        // 1 x 3 -> 1 x 2 vertically
        ResizeCase{"rows", 1, 3, {10, 50, 90}, 1, 2, {10, 70}}),
    [](const auto& info) {
        // gtest parameter names may not contain spaces, so the spaces in the case name become
        // underscores.
        std::string n = info.param.name;
        std::replace(n.begin(), n.end(), ' ', '_');
        return n;
    });

TEST_F(STImageJpeg, RoundTripKeepsSizeAndPixels)
{
    const std::string path = SaveGradient("a.jpg");
    STImage back;
    ASSERT_TRUE(back.LoadJpeg(path));
    EXPECT_EQ(back.width, 64);
    EXPECT_EQ(back.height, 48);
    EXPECT_EQ(back.bits, 8);
    EXPECT_EQ(back.channels, 3);
    // The decoded pixels are compared with a freshly filled gradient, allowing at most 24 levels
    // of JPEG error per sample.
    STImage original;
    original.Allocate(64, 48, 8, 3);
    FillGradient(original);
    int worst = 0;
    for (size_t i = 0; i < original.BufferSize(); ++i)
        worst = std::max(worst, std::abs(original.data[i] - back.data[i]));
    EXPECT_LE(worst, 24);
}

TEST_F(STImageJpeg, WritesDensityAndCommentWithItsZeroByte)
{
    STImage image;
    ASSERT_TRUE(image.Allocate(16, 16, 8, 3));
    FillGradient(image);
    // 8195 is 0x2003, which appears as FW:2.003; true gives the (C1) form, while false gives (C0)
    // in the wx helper test.
    const std::string comment = StandardJpegComment(8195, true);
    EXPECT_EQ(comment, "SW:2.2(C1)  FW:2.003");
    image.comment = comment.c_str();
    const std::string path = dir.File("c.jpg");
    ASSERT_TRUE(image.SaveJpeg(path, 90, true));
    const std::vector<uint8_t> bytes = ReadBytes(path);

    // In APP0, offset 4 starts the JFIF identifier with its zero byte, offset 11 holds the density
    // unit, and offsets 12 to 15 hold the two big-endian densities.
    const size_t app0 = FindMarker(bytes, 0xE0);
    ASSERT_NE(app0, std::string::npos);
    ASSERT_EQ(std::memcmp(&bytes[app0 + 4], "JFIF", 5), 0);
    EXPECT_EQ(bytes[app0 + 11], 1);  // dots per inch
    EXPECT_EQ(bytes[app0 + 12] << 8 | bytes[app0 + 13], 200);
    EXPECT_EQ(bytes[app0 + 14] << 8 | bytes[app0 + 15], 200);

    const size_t com = FindMarker(bytes, 0xFE);
    ASSERT_NE(com, std::string::npos);
    // The COM length counts its two length bytes, the text and the trailing zero: for this
    // 20-character comment, 2 + 20 + 1 = 23.
    const size_t length = bytes[com + 2] << 8 | bytes[com + 3];
    ASSERT_EQ(length, 2 + comment.size() + 1);
    EXPECT_EQ(std::string(bytes.begin() + com + 4, bytes.begin() + com + 4 + comment.size()), comment);
    EXPECT_EQ(bytes[com + 4 + comment.size()], 0);

    ASSERT_TRUE(image.SaveJpeg(dir.File("plain.jpg"), 90, false));
    EXPECT_EQ(FindMarker(ReadBytes(dir.File("plain.jpg")), 0xFE), std::string::npos);

    std::vector<uint8_t> memory;
    // Encoding to memory must give exactly the bytes that were written to c.jpg.
    ASSERT_TRUE(image.EncodeJpeg(memory, 90, true));
    EXPECT_EQ(memory, bytes);  // one encoder for files and memory
}

TEST_F(STImageJpeg, QualityChangesTheEncodingOnlyWhenGiven)
{
    STImage image;
    ASSERT_TRUE(image.Allocate(64, 64, 8, 3));
    FillGradient(image);
    std::vector<uint8_t> byDefault, q75, q95;
    // -1 leaves the quality unset.
    ASSERT_TRUE(image.EncodeJpeg(byDefault, -1, false));
    ASSERT_TRUE(image.EncodeJpeg(q75, 75, false));
    ASSERT_TRUE(image.EncodeJpeg(q95, 95, false));
    EXPECT_EQ(byDefault, q75);  // libjpeg's default quality is 75
    // For this image, higher quality gives a larger encoding.
    EXPECT_GT(q95.size(), q75.size());
}

TEST_F(STImageJpeg, SixteenBitGreyIsWrittenFromHighBytes)
{
    STImage grey16;
    ASSERT_TRUE(grey16.Allocate(32, 32, 16, 1));
    auto* samples = reinterpret_cast<uint16_t*>(grey16.data);
    for (int i = 0; i < 32 * 32; ++i)
        samples[i] = static_cast<uint16_t>((i % 32) * 8 << 8 | (i * 37 & 0xFF));  // noisy low bytes
    const std::string path = dir.File("g16.jpg");
    ASSERT_TRUE(grey16.SaveJpeg(path, 100, false));
    STImage back;
    ASSERT_TRUE(back.LoadJpeg(path));
    EXPECT_EQ(back.bits, 8);
    EXPECT_EQ(back.channels, 1);
    for (int i = 0; i < 32 * 32; ++i)
        ASSERT_NEAR(back.data[i], (i % 32) * 8, 3) << i;
}

// Every case must fail to load, and the descriptor count must be the same afterwards, so no
// failure path leaves its file open. A final good load shows the decoder still works after the
// failures.
TEST_F(STImageJpeg, DamagedFilesFailAndLeaveNoDescriptorOpen)
{
    const std::vector<uint8_t> good = ReadBytes(SaveGradient("good.jpg", 128, 96));
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> corrupt = good;
    // Bytes 20 to 199 are overwritten with i * 91 cut to a byte.
    for (size_t i = 20; i < 200 && i < corrupt.size(); ++i)
        corrupt[i] = static_cast<uint8_t>(i * 91);
    // The scan data stops early, but the file ends in a proper end marker.
    std::vector<uint8_t> cutWithEnd(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    cutWithEnd.insert(cutWithEnd.end(), {0xFF, 0xD9});
    // A header that declares 30000 x 30000 pixels over a few hundred bytes.
    std::vector<uint8_t> huge = good;
    const size_t frame = FindMarker(huge, 0xC0);
    EXPECT_NE(frame, std::string::npos);
    // SOF offsets 5 and 7 hold the height and the width; both become 30000 (bytes 0x75, 0x30), and
    // the file is then cut to 642 bytes.
    for (size_t at : {frame + 5, frame + 7}) {
        huge[at] = 30000 >> 8;
        huge[at + 1] = 30000 & 0xFF;
    }
    huge.resize(642);
    const std::vector<Case> cases = {
        {"scan data cut before a proper end marker", cutWithEnd},
        {"declared size beyond any still", huge},
        {"empty", {}},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 4)},
        {"truncated half", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(good.size() / 2))},
        {"no end marker", std::vector<uint8_t>(good.begin(), good.end() - 40)},
        {"corrupt tables", corrupt},
        {"not a jpeg", std::vector<uint8_t>(500, 0x42)},
    };
    const size_t before = OpenDescriptors();
    for (const Case& c : cases) {
        const std::string path = dir.File(std::string(c.name) + ".jpg");
        WriteBytes(path, c.bytes);
        STImage image;
        EXPECT_FALSE(image.LoadJpeg(path)) << c.name;
    }
    STImage image;
    EXPECT_FALSE(image.LoadJpeg(dir.File("missing.jpg")));
    EXPECT_FALSE(image.LoadJpeg("a"));
    EXPECT_EQ(OpenDescriptors(), before);
    EXPECT_TRUE(image.LoadJpeg(dir.File("good.jpg")));  // still usable after failures
}

// Helper threads ask for the decoder's message instead of logging; without the question the
// message goes to the log as before.
TEST_F(STImageJpeg, DecoderMessageGoesToTheProblemTextOrElseToTheLog)
{
    // The same 30000 x 30000 header as in the damaged-file test, but without the cut.
    std::vector<uint8_t> huge = ReadBytes(SaveGradient("good.jpg"));
    const size_t frame = FindMarker(huge, 0xC0);
    ASSERT_NE(frame, std::string::npos);
    for (size_t at : {frame + 5, frame + 7}) {
        huge[at] = 30000 >> 8;
        huge[at + 1] = 30000 & 0xFF;
    }
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"not a jpeg", std::vector<uint8_t>(500, 0x42), "libjpeg: Not a JPEG file"},
        {"empty", {}, "libjpeg: Empty input file"},
        {"declared size beyond any still", huge, "a JPEG of 30000 x 30000 is larger than any still"},
    };
    for (const Case& c : cases) {
        const std::string path = dir.File(std::string(c.name) + ".jpg");
        WriteBytes(path, c.bytes);
        STImage image;
        std::string problem;
        {
            LogCapture log;
            // When a problem string is given, LoadJpeg must log nothing, and the text must start
            // with the expected message.
            EXPECT_FALSE(image.LoadJpeg(path, &problem)) << c.name;
            EXPECT_TRUE(log.messages.empty()) << c.name << ": " << log.messages.front();
        }
        EXPECT_EQ(problem.rfind(c.message, 0), 0u) << c.name << ": " << problem;
        LogCapture log;
        // Without a problem string, exactly one log line appears: the same text with "STImage: "
        // in front.
        EXPECT_FALSE(image.LoadJpeg(path)) << c.name;
        ASSERT_EQ(log.messages.size(), 1u) << c.name;
        EXPECT_EQ(log.messages[0], "STImage: " + problem) << c.name;
    }
}

TEST_F(STImageJpeg, WriteFailuresReturnFalse)
{
    STImage image;
    ASSERT_TRUE(image.Allocate(256, 256, 8, 3));
    FillGradient(image);
    // The folder doesn't exist, so opening the output file fails.
    EXPECT_FALSE(image.SaveJpeg(dir.File("no/such/folder/x.jpg"), -1, false));
    if (std::filesystem::exists("/dev/full")) {
        // /dev/full opens but fails every write, so this reaches the encoder's write error; the
        // check is skipped where the device is absent.
        EXPECT_FALSE(image.SaveJpeg("/dev/full", -1, false));  // the encoder's write error, not an exit
    }
    STImage empty;
    // An image that was never allocated is refused before any file is created.
    EXPECT_FALSE(empty.SaveJpeg(dir.File("empty.jpg"), -1, false));
    EXPECT_FALSE(std::filesystem::exists(dir.File("empty.jpg")));
}

TEST_F(STImageJpeg, WxImageHelpersRoundTrip)
{
    wxImage picture(40, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            picture.SetRGB(x, y, static_cast<uint8_t>(x * 6), static_cast<uint8_t>(y * 8), 128);
    const std::string path = dir.File("wx.jpg");
    ASSERT_TRUE(SaveImageJpeg(picture, path, 90, StandardJpegComment(0x2003, false)));
    EXPECT_TRUE(picture.IsOk());  // the borrowed buffer stays the image's own
    const std::vector<uint8_t> bytes = ReadBytes(path);
    const size_t com = FindMarker(bytes, 0xFE);
    ASSERT_NE(com, std::string::npos);
    // The COM text is read as a C string, which works only because a zero byte is written after
    // it.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[com + 4])), "SW:2.2(C0)  FW:2.003");

    wxImage back;
    ASSERT_TRUE(LoadImageJpeg(back, path));
    EXPECT_EQ(back.GetWidth(), 40);
    EXPECT_EQ(back.GetHeight(), 30);
    // At (20, 10) the picture had red 20 * 6 = 120 and green 10 * 8 = 80.
    EXPECT_NEAR(back.GetRed(20, 10), 120, 8);
    EXPECT_NEAR(back.GetGreen(20, 10), 80, 8);

    STImage grey;
    ASSERT_TRUE(grey.Allocate(8, 8, 8, 1));
    std::memset(grey.data, 77, grey.BufferSize());
    ASSERT_TRUE(grey.SaveJpeg(dir.File("grey.jpg"), 100, false));
    // An 8-bit grey JPEG loads into a wxImage with the same value in every channel.
    ASSERT_TRUE(LoadImageJpeg(back, dir.File("grey.jpg")));
    EXPECT_NEAR(back.GetRed(3, 3), 77, 2);
    EXPECT_NEAR(back.GetBlue(3, 3), 77, 2);
    EXPECT_FALSE(LoadImageJpeg(back, dir.File("missing.jpg")));
}

TEST(STMutexTest, AutoMutexUnlocksOnEveryExit)
{
    STMutex mutex;
    auto guarded = [&](bool early) {
        mutex.Lock();
        // STAutoMutex takes no lock of its own and releases one lock when the lambda returns on
        // either path. The next test confirms this by counting the locks.
        STAutoMutex hold(&mutex);
        if (early)
            return 1;
        return 2;
    };
    EXPECT_EQ(guarded(true), 1);
    EXPECT_EQ(guarded(false), 2);
    mutex.Lock();  // would hang if a lock had leaked
    mutex.Unlock();
}

// A thread that holds the mutex may take it again (a paint inside a combine step on the
// GUI thread); other threads stay out until every lock of the holder is released.
TEST(STMutexTest, HolderLocksAgainAndOthersWaitForTheLastUnlock)
{
    STMutex mutex;
    // TryLock runs on a separate thread through std::async, because on the holder's own thread the
    // reentrant lock would succeed.
    const auto otherThreadGetsIt = [&mutex] {
        return std::async(std::launch::async, [&mutex] {
                   const bool got = mutex.TryLock();
                   if (got)
                       mutex.Unlock();
                   return got;
               })
            .get();
    };
    mutex.Lock();
    {
        mutex.Lock();
        STAutoMutex inner(&mutex);
        // This thread now holds two locks, so the other thread is refused.
        EXPECT_FALSE(otherThreadGetsIt());
    }
    EXPECT_FALSE(otherThreadGetsIt()) << "the outer lock is still held";
    mutex.Unlock();
    EXPECT_TRUE(otherThreadGetsIt());
}
