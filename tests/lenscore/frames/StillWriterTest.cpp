/*
 * Tests StillWriter saving a StillImageRecord as BMP, JPEG and TIFF. The checks cover the
 * target-path extension rule, exact BMP header and row bytes, a JPEG round trip through
 * testjpeg::Decode, and TIFF tags and samples read back with libtiff. They also cover refusals,
 * failing writes under a file-size limit, device paths and the progress value. The fixture gives
 * each test its own temp folder and fills the store through ImageRecord::Reallocate. Save goes
 * through SaveStill and its extension rule, while the failure, device and progress tests call
 * WriteBmp, WriteJpg and WriteTiff directly with exact paths.
 */
#include "ImageRecord.h"
#include "JpegTestData.h"
#include "StillWriter.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <tiffio.h>
#include <unistd.h>

#include <csignal>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;

// Returns an empty vector when the file cannot be opened, because the stream iterators then yield
// nothing.
std::vector<uint8_t> ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Reads a little-endian 32-bit value; the caller must keep at + 3 inside the vector.
uint32_t Le32(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

uint16_t Le16(const std::vector<uint8_t>& bytes, size_t at) { return uint16_t(bytes[at] | bytes[at + 1] << 8); }

class StillWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The pid and test name keep folders apart across concurrent processes and tests.
        folder = fs::temp_directory_path() /
                 ("stillwriter-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
    }
    void TearDown() override
    {
        ImageRecord::Release(store);
        fs::remove_all(folder);
    }

    void Fill(int32_t width, int32_t height, int32_t bits, int32_t channels, const std::vector<uint8_t>& pixels)
    {
        // An ASSERT in this void helper only returns from Fill, so the calling test goes on.
        // byteLength must equal the given bytes, e.g. 2 x 1 16-bit gray is 4 bytes.
        ASSERT_TRUE(ImageRecord::Reallocate(store, width, height, bits, channels));
        ASSERT_EQ(size_t(store.byteLength), pixels.size());
        std::memcpy(store.pixels, pixels.data(), pixels.size());
    }

    int32_t Save(const std::string& name, int32_t type, int32_t depth)
    {
        const std::wstring path = (folder / name).wstring();
        return StillWriter::SaveStill(store, path.c_str(), type, depth);
    }

    fs::path folder;
    // Starts empty with null pixels, which is the store RefusalsWriteNothing sees when a case does
    // not fill it.
    StillImageRecord store{0, 0, 0, 0, nullptr, 0};
};

TEST(StillWriterPath, ExtensionRule)
{
    struct Case {
        const wchar_t* path;
        int32_t type;
        const wchar_t* expected;
    };
    // The rule: an extension is kept when it fits the type in any letter case (.bmp, .jpg or
    // .jpeg, .tif or .tiff). Otherwise the default extension is appended even after another one,
    // e.g. still.tif -> still.tif.bmp. The unknown type 4 gives an empty path.
    const Case cases[] = {
        {L"/x/still", StillWriter::FileBmp, L"/x/still.bmp"},
        {L"/x/still.bmp", StillWriter::FileBmp, L"/x/still.bmp"},
        {L"/x/still.tif", StillWriter::FileBmp, L"/x/still.tif.bmp"},
        {L"/x/still", StillWriter::FileJpeg, L"/x/still.jpg"},
        {L"/x/still.JPEG", StillWriter::FileJpeg, L"/x/still.JPEG"},
        {L"/x/still.Jpg", StillWriter::FileJpeg, L"/x/still.Jpg"},
        {L"/x/still.png", StillWriter::FileJpeg, L"/x/still.png.jpg"},
        {L"/x/STILL.TIF", StillWriter::FileTiff, L"/x/STILL.TIF"},
        {L"/x/still.tiff", StillWriter::FileTiff, L"/x/still.tiff"},
        {L"/x/still", StillWriter::FileTiff, L"/x/still.tif"},
        {L"/x/still", 4, L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StillWriter::TargetPath(c.path, c.type), c.expected) << static_cast<const void*>(c.path);
}

TEST_F(StillWriterTest, BmpLayoutBottomRowFirstInBgr)
{
    // 2 x 2 RGB, top row red and green, bottom row blue and white.
    Fill(2, 2, 8, 3, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255});
    ASSERT_EQ(Save("a", StillWriter::FileBmp, 8), 1);
    const std::vector<uint8_t> bytes = ReadFile(folder / "a.bmp");
    // 54 is the 14-byte file header plus the 40-byte info header; 16 is two rows of 6 pixel bytes,
    // each padded to 8.
    ASSERT_EQ(bytes.size(), 54u + 16u);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    // File size 70 = 54 + 16. Then come reserved 0, pixel offset 54 and header size 40. Width and
    // height are positive 2, which means bottom-up. Planes are 1, depth 24, compression 0 and
    // image size 16.
    EXPECT_EQ(Le32(bytes, 2), 70u);
    EXPECT_EQ(Le32(bytes, 6), 0u);
    EXPECT_EQ(Le32(bytes, 10), 54u);
    EXPECT_EQ(Le32(bytes, 14), 40u);
    EXPECT_EQ(Le32(bytes, 18), 2u);
    EXPECT_EQ(Le32(bytes, 22), 2u);
    EXPECT_EQ(Le16(bytes, 26), 1);
    EXPECT_EQ(Le16(bytes, 28), 24);
    EXPECT_EQ(Le32(bytes, 30), 0u);
    EXPECT_EQ(Le32(bytes, 34), 16u);
    EXPECT_EQ(Le32(bytes, 38), 3780u);
    EXPECT_EQ(Le32(bytes, 42), 3780u);
    EXPECT_EQ(Le32(bytes, 46), 0u);
    EXPECT_EQ(Le32(bytes, 50), 0u);
    const std::vector<uint8_t> rows(bytes.begin() + 54, bytes.end());
    EXPECT_EQ(rows, (std::vector<uint8_t>{255, 0, 0, 255, 255, 255, 0, 0,  // blue, white, padding
                                          0, 0, 255, 0, 255, 0, 0, 0}));   // red, green, padding
}

TEST_F(StillWriterTest, BmpRowsArePaddedToFourBytes)
{
    // 1001 gray pixels become 3003 BGR bytes with gray repeated in each, and are padded to 3004,
    // the next multiple of four.
    Fill(1001, 1, 8, 1, std::vector<uint8_t>(1001, 7));
    ASSERT_EQ(Save("w.bmp", StillWriter::FileBmp, 8), 1);
    const std::vector<uint8_t> bytes = ReadFile(folder / "w.bmp");
    EXPECT_EQ(Le32(bytes, 34), 3004u);
    ASSERT_EQ(bytes.size(), 54u + 3004u);
    // The last pixel byte is 7 and the single padding byte after it is 0.
    EXPECT_EQ(bytes[54 + 3002], 7);
    EXPECT_EQ(bytes[54 + 3003], 0);
}

TEST_F(StillWriterTest, Gray16BmpUsesTheHighBytes)
{
    // The 16-bit samples are little-endian; the BMP takes only each high byte (0xA0, 0x0B),
    // repeats it as B, G and R, and pads the 6-byte row to 8.
    Fill(2, 1, 16, 1, {0x11, 0xA0, 0x22, 0x0B});
    ASSERT_EQ(Save("g.bmp", StillWriter::FileBmp, 8), 1);
    const std::vector<uint8_t> bytes = ReadFile(folder / "g.bmp");
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 54, bytes.end()),
              (std::vector<uint8_t>{0xA0, 0xA0, 0xA0, 0x0B, 0x0B, 0x0B, 0, 0}));
}

TEST_F(StillWriterTest, JpegDecodesBackToThePicture)
{
    struct Case {
        int32_t bits;
        int32_t channels;
    };
    for (const Case& c : {Case{8, 3}, Case{8, 1}, Case{16, 1}, Case{16, 3}}) {
        const int width = 32;
        const int height = 16;
        const std::vector<uint8_t> rgb = testjpeg::Gradient(width, height);
        std::vector<uint8_t> eight(size_t(width) * height * c.channels);
        for (size_t i = 0; i < eight.size(); ++i)
            eight[i] = c.channels == 3 ? rgb[i] : rgb[i * 3];
        std::vector<uint8_t> samples;
        for (uint8_t v : eight) {
            if (c.bits == 16)
                samples.push_back(0x5A);  // low byte, ignored
            samples.push_back(v);
        }
        Fill(width, height, c.bits, c.channels, samples);
        ASSERT_EQ(Save("j", StillWriter::FileJpeg, 8), 1);
        const std::vector<uint8_t> file = ReadFile(folder / "j.jpg");
        testjpeg::Decoded decoded;
        testjpeg::Decode(file.data(), file.size(), decoded);
        EXPECT_EQ(decoded.width, width);
        EXPECT_EQ(decoded.height, height);
        // One-channel stores must decode as one-component gray JPEGs and three-channel stores as
        // three-component ones, for 16-bit sources too.
        ASSERT_EQ(decoded.components, c.channels);
        for (size_t i = 0; i < eight.size(); ++i)
            ASSERT_NEAR(decoded.pixels[i], eight[i], 12) << i;
    }
}

struct TiffImage {
    uint32_t width = 0, height = 0;
    uint16_t bits = 0, samples = 0, photometric = 0, orientation = 0, planar = 0;
    uint32_t rowsPerStrip = 0;
    std::vector<uint8_t> pixels;
};

// Returns a zeroed image if the file does not open; TIFFGetField leaves a field untouched when its
// tag is absent, so missing tags read as 0. Reading stops at the first failed scanline, which
// leaves pixels short.
TiffImage ReadTiff(const fs::path& path)
{
    TiffImage image;
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (!tiff)
        return image;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &image.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &image.height);
    TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &image.bits);
    TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &image.samples);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &image.photometric);
    TIFFGetField(tiff, TIFFTAG_ORIENTATION, &image.orientation);
    TIFFGetField(tiff, TIFFTAG_PLANARCONFIG, &image.planar);
    TIFFGetField(tiff, TIFFTAG_ROWSPERSTRIP, &image.rowsPerStrip);
    // Bytes per row, e.g. 3 pixels of 16-bit gray give 6.
    const tmsize_t row = TIFFScanlineSize(tiff);
    std::vector<uint8_t> line(static_cast<size_t>(row));
    for (uint32_t y = 0; y < image.height; ++y) {
        if (TIFFReadScanline(tiff, line.data(), y, 0) != 1)
            break;
        image.pixels.insert(image.pixels.end(), line.begin(), line.end());
    }
    TIFFClose(tiff);
    return image;
}

TEST_F(StillWriterTest, TiffKeepsSixteenBitsOrReducesTheStore)
{
    const std::vector<uint8_t> samples = {0x01, 0x10, 0x02, 0x20, 0x03, 0x30, 0x04, 0x40, 0x05, 0x50, 0x06, 0x60};
    Fill(3, 2, 16, 1, samples);
    ASSERT_EQ(Save("s.tif", StillWriter::FileTiff, 16), 1);
    TiffImage wide = ReadTiff(folder / "s.tif");
    EXPECT_EQ(wide.width, 3u);
    EXPECT_EQ(wide.height, 2u);
    EXPECT_EQ(wide.bits, 16);
    EXPECT_EQ(wide.samples, 1);
    EXPECT_EQ(wide.photometric, PHOTOMETRIC_MINISBLACK);
    EXPECT_EQ(wide.orientation, ORIENTATION_TOPLEFT);
    EXPECT_EQ(wide.planar, PLANARCONFIG_CONTIG);
    // Rows per strip equal to the height means the whole 2-row image is one strip.
    EXPECT_EQ(wide.rowsPerStrip, 2u);
    EXPECT_EQ(wide.pixels, samples);

    // Depth 8 writes only the high bytes and also reduces the store itself in place: it becomes
    // 8-bit with 6 bytes holding those high bytes.
    ASSERT_EQ(Save("r", StillWriter::FileTiff, 8), 1);
    TiffImage narrow = ReadTiff(folder / "r.tif");
    EXPECT_EQ(narrow.bits, 8);
    EXPECT_EQ(narrow.pixels, (std::vector<uint8_t>{0x10, 0x20, 0x30, 0x40, 0x50, 0x60}));
    EXPECT_EQ(store.bitsPerSample, 8);
    EXPECT_EQ(store.channels, 1);
    EXPECT_EQ(store.byteLength, 6);
    EXPECT_EQ(store.pixels[5], 0x60);
}

TEST_F(StillWriterTest, TiffRgb)
{
    const std::vector<uint8_t> rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    Fill(2, 2, 8, 3, rgb);
    // The .tiff name is kept, and the 8-bit RGB samples come back unchanged in contiguous order.
    ASSERT_EQ(Save("c.tiff", StillWriter::FileTiff, 8), 1);
    TiffImage image = ReadTiff(folder / "c.tiff");
    EXPECT_EQ(image.samples, 3);
    EXPECT_EQ(image.photometric, PHOTOMETRIC_RGB);
    EXPECT_EQ(image.pixels, rgb);
}

TEST_F(StillWriterTest, RefusalsWriteNothing)
{
    struct Case {
        const char* name;
        bool fill;
        int32_t type;
        int32_t depth;
        const char* where;
    };
    // Every case must return 0 and leave the folder empty. The cases are an empty store, depth 16
    // for BMP or JPEG, unknown type 7, and a subfolder that does not exist.
    const Case cases[] = {
        {"empty store bmp", false, StillWriter::FileBmp, 8, "e"},
        {"empty store jpeg", false, StillWriter::FileJpeg, 8, "e"},
        {"empty store tiff", false, StillWriter::FileTiff, 8, "e"},
        {"16 bits as bmp", true, StillWriter::FileBmp, 16, "e"},
        {"16 bits as jpeg", true, StillWriter::FileJpeg, 16, "e"},
        {"unknown type", true, 7, 8, "e"},
        {"missing folder bmp", true, StillWriter::FileBmp, 8, "no/such/e"},
        {"missing folder jpeg", true, StillWriter::FileJpeg, 8, "no/such/e"},
        {"missing folder tiff", true, StillWriter::FileTiff, 8, "no/such/e"},
    };
    for (const Case& c : cases) {
        // Releases first, so cases without fill start from an empty store.
        ImageRecord::Release(store);
        if (c.fill)
            Fill(2, 1, 16, 1, {0, 1, 0, 2});
        EXPECT_EQ(Save(c.where, c.type, c.depth), 0) << c.name;
        EXPECT_TRUE(fs::is_empty(folder)) << c.name;
    }
}

TEST_F(StillWriterTest, WriteErrorsFailAndKeepTheOldFile)
{
    using Writer = int32_t (*)(const StillImageRecord&, const std::string&, float*);
    // The writers are called directly with exact paths, bypassing the extension rule, so each
    // targets its pre-made file.
    const Writer writers[] = {&StillWriter::WriteBmp, &StillWriter::WriteJpg, &StillWriter::WriteTiff};
    // 64 x 64 RGB is 12288 bytes, far past the 100-byte limit for every format.
    Fill(64, 64, 8, 3, testjpeg::Gradient(64, 64));
    for (int i = 0; i < 3; ++i)
        std::ofstream(folder / std::to_string(i)) << "old";
    // A file size limit makes every write past 100 bytes fail, as a full disk would.
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Ignoring SIGXFSZ makes writes past the limit fail with an error instead of ending the
    // process, which is the signal's default action.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int32_t results[3];
    for (int i = 0; i < 3; ++i)
        results[i] = writers[i](store, (folder / std::to_string(i)).string(), nullptr);
    // The limit and handler are restored before any checks, so later file writes in the run are
    // not affected.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(results[i], 0) << i;
        const std::vector<uint8_t> kept = ReadFile(folder / std::to_string(i));
        EXPECT_EQ(std::string(kept.begin(), kept.end()), "old") << i;
    }
    // Exactly three entries means the failed writes left no extra files beside the old ones.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 3);
}

TEST_F(StillWriterTest, DevicesAreNotReplaced)
{
    Fill(4, 4, 8, 3, testjpeg::Gradient(4, 4));
    // Every writer must return 0 for a device path and leave /dev/null a character device.
    EXPECT_EQ(StillWriter::WriteBmp(store, "/dev/null", nullptr), 0);
    EXPECT_EQ(StillWriter::WriteJpg(store, "/dev/null", nullptr), 0);
    EXPECT_EQ(StillWriter::WriteTiff(store, "/dev/null", nullptr), 0);
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST_F(StillWriterTest, ProgressEndsAtOne)
{
    Fill(4, 4, 8, 3, testjpeg::Gradient(4, 4));
    for (auto writer : {&StillWriter::WriteBmp, &StillWriter::WriteJpg, &StillWriter::WriteTiff}) {
        // Starting at -1 shows that each writer actually set the progress; all three reuse the
        // same path p, and each must succeed.
        float progress = -1;
        ASSERT_EQ(writer(store, (folder / "p").string(), &progress), 1);
        EXPECT_EQ(progress, 1.0f);
    }
}

}  // namespace
