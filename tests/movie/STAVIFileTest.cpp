/*
 * Checks the bytes STAVIFile writes for an AVI. The file has a fixed 228-byte prologue of header
 * lists, each frame as a "00dc" chunk padded to four bytes inside the movi list, and a closing
 * idx1 index. It also checks that a closed writer refuses every call. WriteMovie runs the required
 * order OpenMovie, SetMovieFormat, one AddVideoFrame per frame, then CloseMovie. It checks the
 * file with the probe and returns its bytes for the tests to read at the offsets below.
 */
#include "MovieProbe.h"
#include "movie/STAVIFile.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {
// Size field of the movi LIST. Its code "movi" sits at 224, and index offsets count from there.
constexpr size_t kMoviListSizeAt = 220;
// The first frame chunk starts right after the 228-byte prologue.
constexpr size_t kFirstChunk = 228;
// Main header data, after "avih" and its size at 24..31.
constexpr size_t kMainHeader = 32;
// Stream header data, after "strh" and its size at 100..107.
constexpr size_t kStreamHeader = 108;
// Format data, after "strf" and its size at 164..171.
constexpr size_t kFormat = 172;

class STAVIFileTest : public ::testing::Test {
protected:
    // Writes one 16 x 16 movie at fps from JPEG frames of the given file sizes.
    std::vector<uint8_t> WriteMovie(const std::vector<size_t>& frameSizes, int fps = 18)
    {
        STAVIFile movie;
        EXPECT_TRUE(movie.OpenMovie(path));
        EXPECT_TRUE(movie.SetMovieFormat(STAVIFile::kCodecMjpg, 16, 16, fps));
        for (size_t size : frameSizes) {
            const std::vector<uint8_t> jpeg = MakeJpegOfSize(16, 16, size);
            EXPECT_EQ(jpeg.size(), size);
            EXPECT_TRUE(movie.AddVideoFrame(jpeg.data(), static_cast<uint32_t>(jpeg.size()), true));
        }
        EXPECT_TRUE(movie.CloseMovie());
        ExpectReadable(frameSizes.size(), fps);
        return ReadFileBytes(path);
    }

    void ExpectReadable(size_t frames, int fps)
    {
        EXPECT_TRUE(IsReadableMovie(path, 16, 16, fps, static_cast<long>(frames)));
    }

    TempDir folder;
    // movie.avi in the fixture's temporary folder, rewritten by each movie a test makes.
    std::string path = folder.File("movie.avi");
};

TEST_F(STAVIFileTest, PrologueCarriesTheListLayoutAndFormat)
{
    const std::vector<uint8_t> bytes = WriteMovie({1000});
    // List sizes: hdrl's 196 covers bytes 20..215 and strl's 120 covers 96..215. Chunk sizes: avih
    // 56, strh 56, strf 44.
    const std::vector<std::pair<size_t, std::string>> codes = {
        {0, "RIFF"}, {8, "AVI "}, {12, "LIST"}, {20, "hdrl"}, {24, "avih"}, {88, "LIST"},
        {96, "strl"}, {100, "strh"}, {164, "strf"}, {216, "LIST"}, {224, "movi"}, {228, "00dc"},
        {kStreamHeader, "vids"}, {kStreamHeader + 4, "MJPG"}, {kFormat + 16, "MJPG"}};
    for (const auto& [offset, code] : codes)
        EXPECT_EQ(ReadCode(bytes, offset), code) << "at " << offset;
    // Main header: 768 = 16 × 16 × 3 at +4 and +28, flags 0x10, one frame, one stream, 16 × 16.
    // Stream header: length 1, quality 10000. Format: size 40, 16 × 16, planes 1 with 24 bits in
    // the high half. The word at 212 follows the 40-byte format.
    const std::vector<std::pair<size_t, uint32_t>> values = {
        {16, 196}, {28, 56}, {92, 120}, {104, 56}, {168, 44}, {212, 0},
        {kMainHeader + 4, 768}, {kMainHeader + 12, 0x10}, {kMainHeader + 16, 1},
        {kMainHeader + 24, 1}, {kMainHeader + 28, 768}, {kMainHeader + 32, 16}, {kMainHeader + 36, 16},
        {kStreamHeader + 32, 1}, {kStreamHeader + 40, 10000}, {kFormat, 40}, {kFormat + 4, 16},
        {kFormat + 8, 16}, {kFormat + 12, 1 | 24 << 16}};
    for (const auto& [offset, value] : values)
        EXPECT_EQ(ReadU32(bytes, offset), value) << "at " << offset;
    // The four words at 72..87 end the main header and must be zero.
    for (size_t offset = 72; offset < 88; offset += 4)
        EXPECT_EQ(ReadU32(bytes, offset), 0u) << "reserved word at " << offset;
    // The last eight bytes of the stream header are zero.
    EXPECT_EQ(ReadU32(bytes, 156), 0u);
    EXPECT_EQ(ReadU32(bytes, 160), 0u);
}

TEST_F(STAVIFileTest, OddFrameIsPaddedWithZerosToAMultipleOfFour)
{
    const std::vector<uint8_t> bytes = WriteMovie({1001});
    // 1001 bytes are padded to 1004, and the chunk's size field holds the padded length.
    EXPECT_EQ(ReadU32(bytes, kFirstChunk + 4), 1004u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(bytes[kFirstChunk + 8 + 1001 + i], 0) << i;
    // idx1 follows the padded chunk at 228 + 8 + 1004. Its single 16-byte entry gives the code,
    // flag 0x10, offset 4 from "movi" and size 1004.
    const size_t index = kFirstChunk + 8 + 1004;
    EXPECT_EQ(ReadCode(bytes, index), "idx1");
    EXPECT_EQ(ReadU32(bytes, index + 4), 16u);
    EXPECT_EQ(ReadCode(bytes, index + 8), "00dc");
    EXPECT_EQ(ReadU32(bytes, index + 12), 0x10u);
    EXPECT_EQ(ReadU32(bytes, index + 16), 4u);
    EXPECT_EQ(ReadU32(bytes, index + 20), 1004u);
}

TEST_F(STAVIFileTest, IndexOffsetsCountFromTheMovieListCode)
{
    const std::vector<uint8_t> bytes = WriteMovie({1000, 2000});
    // "movi" (4 bytes) plus chunks of 8 + 1000 and 8 + 2000 bytes gives 3020.
    EXPECT_EQ(ReadU32(bytes, kMoviListSizeAt), 3020u);
    const size_t index = kFirstChunk + 1008 + 2008;
    ASSERT_EQ(ReadCode(bytes, index), "idx1");
    // There are two 16-byte entries. The second, at index + 24, has offset 4 + 1008 = 1012 and
    // size 2000, already a multiple of four.
    EXPECT_EQ(ReadU32(bytes, index + 4), 32u);
    EXPECT_EQ(ReadU32(bytes, index + 16), 4u);
    EXPECT_EQ(ReadU32(bytes, index + 32), 1012u);
    EXPECT_EQ(ReadU32(bytes, index + 36), 2000u);
    // Each offset points at its chunk code relative to "movi".
    EXPECT_EQ(ReadCode(bytes, 224 + 1012), "00dc");
    // The RIFF size counts everything after the first 8 bytes, and both headers count two frames.
    EXPECT_EQ(ReadU32(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(ReadU32(bytes, kMainHeader + 16), 2u);
    EXPECT_EQ(ReadU32(bytes, kStreamHeader + 32), 2u);
}

TEST_F(STAVIFileTest, MovieWithoutFramesIsStillComplete)
{
    const std::vector<uint8_t> bytes = WriteMovie({});
    // A 228-byte prologue plus an empty idx1 header makes 236 bytes, with RIFF size 228 and movi
    // holding only its code.
    ASSERT_EQ(bytes.size(), 236u);
    EXPECT_EQ(ReadU32(bytes, 4), 228u);
    EXPECT_EQ(ReadU32(bytes, kMoviListSizeAt), 4u);
    EXPECT_EQ(ReadCode(bytes, 228), "idx1");
    EXPECT_EQ(ReadU32(bytes, 232), 0u);
}

TEST_F(STAVIFileTest, FrameRateGivesMicrosecondsAndRateOverScale)
{
    const struct {
        int fps;
        uint32_t microseconds;
        uint32_t rate;
    } cases[] = {{18, 55555, 180000}, {24, 41666, 240000}};
    for (const auto& c : cases) {
        const std::vector<uint8_t> bytes = WriteMovie({1000}, c.fps);
        EXPECT_EQ(ReadU32(bytes, kMainHeader), c.microseconds);
        EXPECT_EQ(ReadU32(bytes, kStreamHeader + 20), 10000u);
        EXPECT_EQ(ReadU32(bytes, kStreamHeader + 24), c.rate);
    }
}

TEST_F(STAVIFileTest, StreamBufferGrowsToTheLargestChunkOnly)
{
    // 16 x 16 x 3 = 768 bytes: a 1001-byte frame is larger, a 700-byte one is not.
    const std::vector<uint8_t> small = WriteMovie({700, 600});
    // 700 and 600 fit in 768, so the stream buffer keeps its start value. 1001 pads to 1004 and
    // raises it, while the main header's buffer stays 768.
    EXPECT_EQ(ReadU32(small, kStreamHeader + 36), 768u);
    const std::vector<uint8_t> large = WriteMovie({700, 1001, 900});
    EXPECT_EQ(ReadU32(large, kStreamHeader + 36), 1004u);
    EXPECT_EQ(ReadU32(large, kMainHeader + 28), 768u);
}

TEST_F(STAVIFileTest, CodecSelectorOnlyChoosesTheCode)
{
    const struct {
        int codec;
        const char* code;
    } cases[] = {{2, "MP4V"}, {3, "H264"}, {0, "\0\0\0\0"}, {9, "\0\0\0\0"}};
    for (const auto& c : cases) {
        STAVIFile movie;
        ASSERT_TRUE(movie.OpenMovie(path));
        // Only the format is set before closing; no frame is needed for the codes to be written.
        ASSERT_TRUE(movie.SetMovieFormat(c.codec, 4, 2, 24));
        ASSERT_TRUE(movie.CloseMovie());
        const std::vector<uint8_t> bytes = ReadFileBytes(path);
        EXPECT_EQ(ReadCode(bytes, kStreamHeader + 4), std::string(c.code, 4));
        EXPECT_EQ(ReadCode(bytes, kFormat + 16), std::string(c.code, 4));
        EXPECT_EQ(ReadU32(bytes, kMainHeader + 4), 24u);
    }
}

TEST_F(STAVIFileTest, ReopeningStartsFromResetValues)
{
    STAVIFile movie;
    const std::vector<uint8_t> jpeg = MakeJpegOfSize(16, 16, 2000);
    ASSERT_TRUE(movie.OpenMovie(folder.File("first.avi")));
    ASSERT_TRUE(movie.SetMovieFormat(STAVIFile::kCodecMjpg, 16, 16, 18));
    ASSERT_TRUE(movie.AddVideoFrame(jpeg.data(), 2000, true));
    ASSERT_TRUE(movie.CloseMovie());
    // The same writer reopens on another path after closing a movie with one 2000-byte frame.
    ASSERT_TRUE(movie.OpenMovie(path));
    ASSERT_TRUE(movie.CloseMovie());  // no format set: every value back at reset
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    // Nothing carries over from the first movie: 236 bytes, zero microseconds, zero frames, stream
    // buffer 0, and still one stream.
    ASSERT_EQ(bytes.size(), 236u);
    EXPECT_EQ(ReadU32(bytes, kMainHeader), 0u);
    EXPECT_EQ(ReadU32(bytes, kMainHeader + 16), 0u);
    EXPECT_EQ(ReadU32(bytes, kMainHeader + 24), 1u);
    EXPECT_EQ(ReadU32(bytes, kStreamHeader + 36), 0u);
}

TEST_F(STAVIFileTest, ClosedWriterRefusesEverything)
{
    STAVIFile movie;
    const uint8_t byte = 0;
    // Before any OpenMovie, every call fails and Position is -1.
    EXPECT_FALSE(movie.SetMovieFormat(STAVIFile::kCodecMjpg, 16, 16, 18));
    EXPECT_FALSE(movie.AddVideoFrame(&byte, 1, true));
    EXPECT_FALSE(movie.CloseMovie());
    EXPECT_EQ(movie.Position(), -1);
    // Opening inside a folder that does not exist fails and leaves the writer closed, so
    // AddVideoFrame still fails and no file appears.
    EXPECT_FALSE(movie.OpenMovie(folder.File("missing/movie.avi")));
    EXPECT_FALSE(movie.AddVideoFrame(&byte, 1, true));
    EXPECT_FALSE(std::filesystem::exists(folder.File("missing/movie.avi")));
}

TEST_F(STAVIFileTest, FrameThatWouldOverflowTheRiffSizesIsRefused)
{
    STAVIFile movie;
    ASSERT_TRUE(movie.OpenMovie(path));
    ASSERT_TRUE(movie.SetMovieFormat(STAVIFile::kCodecMjpg, 16, 16, 18));
    const uint8_t byte = 0;
    // One more 1000-byte frame would finish at 228 + 8 + 1000 + 8 + 16 = 1260 bytes: prologue,
    // chunk header, frame, idx1 header and one entry.
    EXPECT_EQ(movie.FinishedLengthWith(1000), 228u + 8 + 1000 + 8 + 16);
    // A frame of 0xFFFFFFF0 bytes would push the 32-bit sizes past their range. It is refused,
    // Position stays 0, and the closed file is the empty 236 bytes.
    EXPECT_FALSE(movie.AddVideoFrame(&byte, 0xFFFFFFF0u, true));
    EXPECT_EQ(movie.Position(), 0);
    EXPECT_TRUE(movie.CloseMovie());
    EXPECT_EQ(ReadFileBytes(path).size(), 236u);
}
}
