/*
 * Tests the library log writer against a private file. The fixture points the log at a file in a
 * temporary folder before each test and restores the previous path afterwards. Each test calls
 * WriteLog with printf-style arguments and reads the file back with ReadLogLines, which checks the
 * UTF-16LE byte-order mark and splits records at CR LF. The cases cover a single BOM, appending,
 * non-ASCII encoding, cutting at LenscoreLogMaxUnits, concurrent writers, unwritable paths and the
 * path length limit.
 */
#include "LenscoreLog.h"
#include "LibraryLogCapture.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// Turns a filesystem path into the wide string form that SetLogFilePath takes.
std::wstring Wide(const std::filesystem::path& path) { return path.wstring(); }

class LenscoreLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saving the current path lets TearDown put it back, so the path set here does not carry
        // into later tests.
        previous_ = LogFilePath();
        file_ = dir_.File("Lenscore.log");
        // The ASSERT in SetUp stops the test body when the path is refused, so no test writes to
        // the wrong file.
        ASSERT_TRUE(SetLogFilePath(Wide(file_).c_str()));
    }
    void TearDown() override { SetLogFilePath(previous_.c_str()); }

    TempDir dir_;
    std::filesystem::path file_;
    std::wstring previous_;
};

TEST_F(LenscoreLogTest, WritesBomOnceAndEachMessageWithCrLf)
{
    WriteLog("PrivateMode(): put_Roll() failed");
    WriteLog("PrivateCommand_Set(): put_PanTilt(pan: %d, tilt: %d) FAILED", 4130, -1);
    std::vector<uint8_t> bytes = ReadFileBytes(file_);
    // The first six bytes must be the BOM FF FE followed by 'P' and 'r', each as a low byte with a
    // zero high byte.
    std::vector<uint8_t> start = {0xFF, 0xFE, 'P', 0, 'r', 0};
    ASSERT_GE(bytes.size(), start.size());
    EXPECT_TRUE(std::equal(start.begin(), start.end(), bytes.begin()));
    // The %d arguments are formatted before encoding, so 4130 and -1 appear as decimal text, and
    // each record ends its own line.
    EXPECT_EQ(ReadLogLines(file_), (std::vector<std::u16string>{
                                    u"PrivateMode(): put_Roll() failed",
                                    u"PrivateCommand_Set(): put_PanTilt(pan: 4130, tilt: -1) FAILED"}));
}

TEST_F(LenscoreLogTest, AppendsToAnExistingFileWithoutTruncatingOrSecondBom)
{
    {
        std::ofstream out(file_, std::ios::binary);
        // The file already holds a BOM and then "a" CR LF in UTF-16LE. WriteLog must add "b" after
        // it without a second BOM, which gives exactly two lines.
        const char existing[] = {'\xFF', '\xFE', 'a', 0, '\r', 0, '\n', 0};
        out.write(existing, sizeof existing);
    }
    WriteLog("b");
    EXPECT_EQ(ReadLogLines(file_), (std::vector<std::u16string>{u"a", u"b"}));
}

TEST_F(LenscoreLogTest, EncodesNonAsciiAsUtf16)
{
    // The UTF-8 input holds two 2-byte sequences and one 4-byte sequence. The emoji lies above
    // U+FFFF, so it becomes a surrogate pair of two UTF-16 units.
    WriteLog("%s", "Gr\xC3\xBC\xC3\x9F \xF0\x9F\x8E\x9E");  // "Grüß" and a film-frames emoji
    EXPECT_EQ(ReadLogLines(file_), (std::vector<std::u16string>{u"Gr\u00FC\u00DF \U0001F39E"}));
}

TEST_F(LenscoreLogTest, CutsLongMessagesAtTheUnitLimit)
{
    struct Case {
        size_t asciiLength;
        bool endsWithPair;  // a surrogate pair straddling the limit is dropped whole
        size_t expectedUnits;
    };
    // Message one unit under the limit is kept whole, and a message at exactly the limit is kept.
    // A message 500 units over is cut to the limit. For the last case, LenscoreLogMaxUnits-1 'x'
    // plus a two-unit pair would need LenscoreLogMaxUnits+1 units, so the whole pair is dropped
    // and LenscoreLogMaxUnits-1 units remain.
    const Case cases[] = {
        {LenscoreLogMaxUnits - 1, false, LenscoreLogMaxUnits - 1},
        {LenscoreLogMaxUnits, false, LenscoreLogMaxUnits},
        {LenscoreLogMaxUnits + 500, false, LenscoreLogMaxUnits},
        {LenscoreLogMaxUnits - 1, true, LenscoreLogMaxUnits - 1},
    };
    for (const Case& c : cases) {
        // Removing the file each round leaves one line per case to check.
        std::filesystem::remove(file_);
        std::string text(c.asciiLength, 'x');
        if (c.endsWithPair)
            text += "\xF0\x9F\x8E\x9E";
        WriteLog("%s", text.c_str());
        std::vector<std::u16string> lines = ReadLogLines(file_);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].size(), c.expectedUnits) << c.asciiLength;
    }
}

TEST_F(LenscoreLogTest, ConcurrentWritersNeverMixRecords)
{
    constexpr int kThreads = 8;
    constexpr int kPerThread = 200;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([t] {
            for (int i = 0; i < kPerThread; ++i)
                WriteLog("writer %d message %d with some padding text", t, i);
        });
    for (std::thread& w : writers)
        w.join();
    std::vector<std::u16string> lines = ReadLogLines(file_);
    // 8 threads times 200 messages gives 1600 lines. The line count and the set size must both
    // equal 1600, so no record was lost, duplicated or split. Each line must also start with
    // "writer ".
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kPerThread));
    std::set<std::u16string> unique(lines.begin(), lines.end());
    EXPECT_EQ(unique.size(), lines.size());
    for (const std::u16string& line : lines)
        EXPECT_EQ(line.rfind(u"writer ", 0), 0u);
}

TEST_F(LenscoreLogTest, UnwritablePathIsSwallowed)
{
    // The parent folder does not exist. SetLogFilePath still accepts the path, and the write must
    // be dropped without creating the folder or the file.
    std::filesystem::path missing = dir_.Path() / "no-such-folder" / "Lenscore.log";
    ASSERT_TRUE(SetLogFilePath(Wide(missing).c_str()));
    WriteLog("dropped %d", 1);
    EXPECT_FALSE(std::filesystem::exists(missing));
    ASSERT_TRUE(SetLogFilePath(Wide(dir_.Path()).c_str()));  // a folder cannot be opened for writing
    WriteLog("dropped %d", 2);
    // Passing only needs WriteLog to return, and the folder must still be a folder.
    EXPECT_TRUE(std::filesystem::is_directory(dir_.Path()));
}

TEST_F(LenscoreLogTest, PathLengthLimitKeepsTheOldPath)
{
    // Builds a path of exactly LenscoreLogMaxPath wide characters: the temp folder, a slash, then
    // padding 'a's. tooLong is one character longer.
    std::wstring longest = Wide(dir_.Path()) + L"/";
    longest += std::wstring(LenscoreLogMaxPath - longest.size(), L'a');
    ASSERT_EQ(longest.size(), static_cast<size_t>(LenscoreLogMaxPath));
    std::wstring tooLong = longest + L"b";

    // The over-long path is refused and the current path stays.
    EXPECT_FALSE(SetLogFilePath(tooLong.c_str()));
    EXPECT_EQ(LogFilePath(), Wide(file_));
    // Null and empty both report success but leave the current path in place.
    EXPECT_TRUE(SetLogFilePath(nullptr));
    EXPECT_TRUE(SetLogFilePath(L""));
    EXPECT_EQ(LogFilePath(), Wide(file_));
    EXPECT_EQ(ReadLogLines(file_).size(), 1u);  // the refusal itself is logged to the old file

    // A path at exactly the limit is accepted and used for the next write.
    EXPECT_TRUE(SetLogFilePath(longest.c_str()));
    EXPECT_EQ(LogFilePath(), longest);
    WriteLog("at the limit");
    EXPECT_EQ(ReadLogLines(longest).size(), 1u);
}

// This test has no fixture, so it sees whatever path is current. It expects the built-in default,
// which relies on every fixture restoring the path it replaced.
TEST(LenscoreLogDefault, DefaultIsLenscoreLogInTheCurrentDirectory)
{
    EXPECT_EQ(LogFilePath(), L"Lenscore.log");
}

}  // namespace
