/*
 * Table-driven tests feed JamWatch one reading per still through CheckJammed and compare each
 * verdict's jammed flag, and whether it asked for a miss picture, with the expected entry for that
 * still. After each sequence the test counts the header lines and marks the watch wrote to
 * stuck.log in the temporary data directory. A second test checks that miss pictures are named by
 * a running miss number and the frame counter, and that Clear brings both counts back to zero.
 */
#include "capture/JamWatch.h"

#include "settings/AppPaths.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
// One reading, copied field by field into JamCheckInput's sensorStatus, searchResult and
// frameCounter.
struct Still {
    int sensor;
    int search;
    int counter;
};

// The loop indexes stills, jammed and missPicture with the same i, so the two vectors need one
// entry per still.
struct JamCase {
    const char* name;
    int firmware;
    int goodFailRun;
    std::vector<Still> stills;
    std::vector<bool> jammed;        // verdict per still
    std::vector<bool> missPicture;   // a miss picture asked for, per still
    int stuckBlocks;                 // "Roll film stuck" blocks in stuck.log
    int jamMarks;                    // " [ stuck! ] " marks in stuck.log
};
// gtest calls this to print a case as its name in failure messages, rather than as raw bytes.
void PrintTo(const JamCase& c, std::ostream* os) { *os << c.name; }

// Counts matches that may overlap, because each search resumes one character after the last match
// rather than after the whole needle.
int Count(const std::string& text, const std::string& needle)
{
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

class JamWatchTable : public testing::TestWithParam<JamCase> {};

TEST_P(JamWatchTable, ReportsJamsAndWritesTheStuckLog)
{
    const JamCase& c = GetParam();
    TempDir data;
    CaptureLogWriter logs(wxString::FromUTF8(data.Text()));
    JamWatch watch(logs);
    for (size_t i = 0; i < c.stills.size(); ++i) {
        JamCheckInput in;
        in.sensorStatus = c.stills[i].sensor;
        in.searchResult = c.stills[i].search;
        in.frameCounter = c.stills[i].counter;
        in.firmware = c.firmware;
        in.goodFailRun = c.goodFailRun;
        // With a limit of 3 and firmware 8194, the third identical still is the first one whose
        // verdict is jammed.
        in.stuckLimit = 3;
        const JamVerdict verdict = watch.CheckJammed(in);
        EXPECT_EQ(c.jammed[i], verdict.jammed) << "still " << i;
        // An empty missPicture path means no miss picture was asked for, so emptiness is compared,
        // not the name.
        EXPECT_EQ(c.missPicture[i], !verdict.missPicture.empty()) << "still " << i;
    }
    const std::string stuck = ReadWholeFile(data.File("stuck.log"));
    // Every block is expected to hold one stuck line and one miss line, so both counts are checked
    // against stuckBlocks.
    EXPECT_EQ(c.stuckBlocks, Count(stuck, "Roll film stuck continuously: "));
    EXPECT_EQ(c.stuckBlocks, Count(stuck, "Roll film miss  continuously: "));
    EXPECT_EQ(c.jamMarks, Count(stuck, " [ stuck! ] "));
}

// Worked case MovingFilmResetsTheRun: two stills at counter 5, then one with sensor 0 at counter
// 6, then two at counter 7. The run restarts, so it never reaches the limit of 3, yet 4 blocks are
// logged and no mark is written.
INSTANTIATE_TEST_SUITE_P(
    Sequences, JamWatchTable,
    testing::Values(
        JamCase{"ThirdStuckStillJams", 8194, 0, {{2, 2, 5}, {2, 2, 5}, {2, 2, 5}}, {false, false, true},
                {false, false, false}, 3, 1},
        JamCase{"NewFirmwareNeedsAgreeingExposures", 9000, 0, {{2, 2, 5}, {2, 2, 5}, {2, 2, 5}},
                {false, false, false}, {false, false, false}, 3, 0},
        JamCase{"NewFirmwareJamsWhenExposuresAgree", 9000, 3, {{2, 2, 5}, {2, 2, 5}, {2, 2, 5}},
                {false, false, true}, {false, false, false}, 3, 1},
        JamCase{"OldFirmwareJamsAtOnce", 4100, 0, {{2, 2, 5}}, {true}, {false}, 0, 0},
        JamCase{"MissesJamAtTheThird", 8194, 0, {{2, 0, 7}, {2, 0, 8}, {2, 0, 9}}, {false, false, true},
                {true, true, true}, 3, 1},
        JamCase{"MovingFilmResetsTheRun", 8194, 0, {{2, 2, 5}, {2, 2, 5}, {0, 2, 6}, {2, 2, 7}, {2, 2, 7}},
                {false, false, false, false, false}, {false, false, false, false, false}, 4, 0},
        JamCase{"NoFilmIsNotStuck", 8194, 0, {{1, 0, 5}, {1, 0, 5}, {1, 0, 5}}, {false, false, false},
                {false, false, false}, 0, 0}),
    [](const testing::TestParamInfo<JamCase>& info) { return std::string(info.param.name); });

// Three stills whose search result is 0 each ask for a miss picture. goodFailRun and stuckLimit
// keep whatever JamCheckInput sets by default.
TEST(JamWatch, MissPicturesAreNamedByRunAndCounter)
{
    TempDir data;
    CaptureLogWriter logs(wxString::FromUTF8(data.Text()));
    JamWatch watch(logs);
    std::vector<std::string> names;
    for (int counter : {10, 11, 12}) {
        JamCheckInput in;
        in.sensorStatus = 2;
        in.searchResult = 0;
        in.firmware = 8194;
        in.frameCounter = counter;
        names.push_back(watch.CheckJammed(in).missPicture.utf8_string());
    }
    EXPECT_EQ(data.File("miss_1_10.jpg"), names[0]);
    EXPECT_EQ(data.File("miss_2_11.jpg"), names[1]);
    EXPECT_EQ(data.File("miss_3_12.jpg"), names[2]);
    // Clear is expected to reset both the stuck count and the miss count.
    watch.Clear();
    EXPECT_EQ(0, watch.StuckCount());
    EXPECT_EQ(0, watch.MissCount());
}
}
