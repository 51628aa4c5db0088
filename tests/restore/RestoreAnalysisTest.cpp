/*
 * Checks RestoreAnalysis on sequences made by MadeSequence, whose true moves, cuts and gaps are
 * known. Make reads each frame through the loader and takes an optional progress callback. A saved
 * analysis carries the number given to SetSource, and Load must accept the file only when that
 * number, the version and the whole text match.
 */
#include "restore/RestoreAnalysis.h"

#include "MadeSequence.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Frames of one scene that differ only in camera place; gain, fade, size and specks keep their
// defaults.
std::vector<MadeFrame> Moves(const std::vector<std::array<double, 2>>& places, int scene = 0)
{
    std::vector<MadeFrame> frames;
    for (const auto& p : places) {
        MadeFrame f;
        f.scene = scene;
        f.x = p[0];
        f.y = p[1];
        frames.push_back(f);
    }
    return frames;
}

TEST(RestoreAnalysisTest, MeasuresSubPixelMovesBetweenFrames)
{
    // The repeated last place checks that a still frame reads as no move; the step from (0.5,
    // -1.25) to (3.3, 2.1) expects dx -2.8 and dy -3.35.
    const std::vector<std::array<double, 2>> places = {{0, 0}, {0.5, 0}, {0.5, -1.25}, {3.3, 2.1}, {-2.7, 0.4}, {-2.7, 0.4}};
    const MadeSequence made(Moves(places));
    RestoreAnalysis analysis;
    ASSERT_TRUE(analysis.Make(made.Count(), made.Loader()));
    for (size_t n = 1; n < places.size(); ++n) {
        // The camera looks further right: the picture moves left.
        EXPECT_NEAR(analysis.Frame(static_cast<int>(n)).dx, -(places[n][0] - places[n - 1][0]), 0.15) << n;
        EXPECT_NEAR(analysis.Frame(static_cast<int>(n)).dy, -(places[n][1] - places[n - 1][1]), 0.15) << n;
    }
}

TEST(RestoreAnalysisTest, ScenesStartAtCutsMissingFramesAndNewSizes)
{
    std::vector<MadeFrame> frames(12);
    for (int n = 0; n < 12; ++n) {
        frames[n].scene = n < 4 ? 0 : 1;
        frames[n].gain = n % 2 ? 0.9 : 1.1;  // flicker is no cut
    }
    // Frame 7 has no picture, so the loader reports it missing: it belongs to no scene (-1) and
    // frame 8 starts a new one.
    frames[7].missing = true;
    frames[10].width = frames[11].width = 140;
    const MadeSequence made(frames);
    RestoreAnalysis analysis;
    ASSERT_TRUE(analysis.Make(made.Count(), made.Loader()));
    // Frame 4 is the change of scene and frame 10 the width change from 160 to 140; the
    // alternating gain adds no cut.
    EXPECT_EQ(analysis.Cuts(), (std::vector<int>{0, 4, 8, 10}));
    EXPECT_EQ(analysis.Scenes()[7], -1);
}

TEST(RestoreAnalysisTest, AFileOfOtherFramesOrDamagedIsNotTrusted)
{
    // The process id keeps two runs of this test on one machine from sharing a folder.
    const fs::path folder = fs::temp_directory_path() / ("restore-analysis-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const wxString path = (folder / "analysis.txt").string();
    const MadeSequence made(Moves({{0, 0}, {1, 0}, {2, 0}}));
    RestoreAnalysis analysis;
    ASSERT_TRUE(analysis.Make(made.Count(), made.Loader()));
    analysis.SetSource(42);
    ASSERT_TRUE(analysis.Save(path));

    std::ifstream in(path.fn_str());
    const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    struct Case {
        const char* name;
        std::string text;
        uint64_t source;
        bool loads;
    };
    // Each damaged text comes from the good one: older lowers the version by one, cut drops the
    // last six characters and wild changes one number.
    std::string older = good, cut = good.substr(0, good.size() - 6), wild = good;
    const std::string version = " " + std::to_string(RestoreAnalysis::kVersion) + "\n";
    older.replace(older.find(version), version.size(), " " + std::to_string(RestoreAnalysis::kVersion - 1) + "\n");
    wild.replace(wild.find("\n1 1 "), 5, "\n1 7 ");
    const std::vector<Case> cases = {
        {"as saved", good, 42, true},
        {"other frames", good, 43, false},
        {"older version", older, 42, false},
        {"cut short", cut, 42, false},
        {"more after its end", good + "1 1 0\n", 42, false},
        {"a wild value", wild, 42, false},
        {"empty", "", 42, false},
    };
    for (const Case& c : cases) {
        // The temporary stream closes at the end of this statement, so Load reads the whole text.
        std::ofstream(path.fn_str(), std::ios::trunc) << c.text;
        RestoreAnalysis loaded;
        std::string problem;
        EXPECT_EQ(loaded.Load(path, c.source, problem), c.loads) << c.name;
        // A rejected file leaves no frames behind.
        EXPECT_EQ(loaded.Count(), c.loads ? 3 : 0) << c.name;
        EXPECT_EQ(problem.empty(), c.loads) << c.name;
    }
    fs::remove_all(folder);
}

TEST(RestoreAnalysisTest, AStoppedAnalysisLeavesNothingHalfMade)
{
    const MadeSequence made(Moves({{0, 0}, {1, 0}, {2, 0}, {3, 0}}));
    RestoreAnalysis analysis;
    // The callback returns false once two frames are done, which must stop Make and discard what
    // it had.
    EXPECT_FALSE(analysis.Make(made.Count(), made.Loader(), [](int done, int) { return done < 2; }));
    EXPECT_EQ(analysis.Count(), 0);
}

}  // namespace
