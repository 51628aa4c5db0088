/*
 * Checks where a combined movie lands in a plan folder. A second combine either replaces reel.avi
 * or takes a numbered name such as "reel (2).avi", and the tests cover both, plus what an aborted
 * run leaves behind. They also cover how split parts get their names only when a run ends, and
 * which leftover temporary files a run removes. The fixture wraps PlanOnDisk to add frames and
 * runs MovieCombiner on the job for a given frame counter. FilesIn lists only the plain files a
 * combine leaves beside the frames.
 */
#include "movie/MovieCombiner.h"
#include "movie/MoviePlacement.h"
#include "MovieProbe.h"
#include "PlanOnDisk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;

namespace {
// Lists a folder's regular files sorted by name. It leaves out movies.ini, plan.lock and every
// subfolder, such as the frame folders, so expectations compare only movies and leftovers. Sorting
// makes the result independent of directory order.
std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name != "movies.ini" && name != "plan.lock")
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string Text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class MoviePlacementTest : public ::testing::Test {
public:
    // Adds count frames numbered from first, each 40 x 30. A red other than the default 200, such
    // as the 30 the cases use, gives frames that share numbers with the first run's frames but
    // differ in content.
    void Frames(int first, int count, uint8_t red = 200)
    {
        for (int n = first; n < first + count; ++n)
            plan.AddFrame(n, 40, 30, red);
    }

    // Runs one combine of the job whose frame counter is counter, at 160 x 90 unless told
    // otherwise. It returns the result whatever the outcome, so callers check Succeeded or the
    // aborted outcome themselves.
    CombineResult Combine(int counter, CombineCallbacks callbacks = {}, int width = 160, int height = 90)
    {
        MovieCombiner combiner(plan.Job(counter), std::move(callbacks));
        combiner.Combine(width, height);
        return combiner.Result();
    }

    PlanOnDisk plan;
};
}

// What stands in the plan folder after a first movie of frames 0..9 and a second
// combine of what the case leaves on disk.
TEST_F(MoviePlacementTest, AMovieIsReplacedOnlyByOneHoldingEveryFrameOfIt)
{
    // In each case, between changes the plan after a first movie of frames 0..9, and counter and
    // width belong to the second job. Only a new size, or more frames on top of the old ones,
    // replaces reel.avi. New pictures under the old numbers, frames gone, a retaken frame or a
    // movie edited on disk all keep it.
    struct Case {
        const char* name;
        std::function<void(MoviePlacementTest&)> between;
        int counter;
        int width;
        std::vector<std::string> movies;  // after the second combine
        // True when reel.avi must stay untouched while the new movie takes "reel (2).avi".
        bool firstKept;
    } cases[] = {
        {"same frames, other size", [](MoviePlacementTest&) {}, 10, 120, {"reel.avi"}, false},
        {"more frames captured", [](MoviePlacementTest& t) { t.Frames(10, 3); }, 13, 160, {"reel.avi"}, false},
        {"frames deleted, a new reel from 0",
         [](MoviePlacementTest& t) {
             // The whole capture folder goes and frames from 0 are shot again in red 30, so the
             // numbers repeat with other pictures.
             fs::remove_all(t.plan.Folder() + "/ImageData000");
             t.Frames(0, 4, 30);
         },
         4, 160, {"reel (2).avi", "reel.avi"}, true},
        {"a longer new reel",
         [](MoviePlacementTest& t) {
             fs::remove_all(t.plan.Folder() + "/ImageData000");
             t.Frames(0, 12, 30);
         },
         12, 160, {"reel (2).avi", "reel.avi"}, true},
        {"a deletion cut short",
         [](MoviePlacementTest& t) {
             // Frames 0..2 are gone and 3..9 remain, so the second run no longer holds every frame
             // of the first movie.
             for (int n = 0; n < 3; ++n)
                 fs::remove(t.plan.FramePath(n));
         },
         10, 160, {"reel (2).avi", "reel.avi"}, true},
        {"cut short, then more captured",
         [](MoviePlacementTest& t) {
             fs::remove(t.plan.FramePath(0));
             // Thirty more frames make frames 1..39 on disk. That is more than before, yet frame 0
             // of the first movie is missing.
             t.Frames(10, 30);
         },
         40, 160, {"reel (2).avi", "reel.avi"}, true},
        {"one frame retaken", [](MoviePlacementTest& t) { t.Frames(5, 1, 30); }, 10, 160,
         {"reel (2).avi", "reel.avi"}, true},
        {"the movie changed since", [](MoviePlacementTest& t) { std::ofstream(t.plan.MoviePath()) << "edited"; }, 10,
         160, {"reel (2).avi", "reel.avi"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from an empty plan folder, so no movie of an earlier case takes part.
        fs::remove_all(plan.Folder());
        fs::create_directories(plan.Folder());
        Frames(0, 10);
        ASSERT_TRUE(Combine(10).Succeeded());
        // first holds the first movie's bytes. before, read after between, differs from it only
        // where a case edits the movie.
        const std::string first = Text(plan.MoviePath());
        c.between(*this);
        const std::string before = Text(plan.MoviePath());
        // The combiner is built directly so that Combine's own return value is checked, with the
        // result's detail shown on failure.
        MovieCombiner combiner(plan.Job(c.counter));
        ASSERT_TRUE(combiner.Combine(c.width, 90)) << combiner.Result().detail;
        std::vector<std::string> expected = c.movies;
        EXPECT_EQ(FilesIn(plan.Folder()), expected);
        // The new movie is the first name in the sorted list, because "reel (2).avi" sorts before
        // "reel.avi" (a space comes before a dot). In a replacing case reel.avi is the only name.
        const std::string made = plan.Folder() + "/" + c.movies.front();
        EXPECT_EQ(combiner.Result().movies, std::vector<wxString>{wxString::FromUTF8(made)});
        // The movie must open at the case's width, 90 high, at 18 frames per second, with as many
        // frames as the combiner reports writing.
        EXPECT_TRUE(IsReadableMovie(made, c.width, 90, 18, combiner.Result().framesWritten));
        // keptMovie names reel.avi only when it was left in place. It is empty when reel.avi was
        // replaced.
        EXPECT_EQ(combiner.Result().keptMovie, c.firstKept ? wxString::FromUTF8(plan.MoviePath()) : wxString());
        // If kept, reel.avi must hold exactly its bytes from before the second run. If replaced,
        // it must no longer hold the first movie's bytes.
        EXPECT_EQ(Text(plan.MoviePath()) == (c.firstKept ? before : first), c.firstKept);
    }
}

// The second reel's movie is combined again: it replaces its own, not the first reel's,
// and takes no third name.
TEST_F(MoviePlacementTest, ANewNameIsKeptByTheMovieThatTookIt)
{
    // The first reel is frames 0..4, which become reel.avi at 160 wide.
    Frames(0, 5);
    ASSERT_TRUE(Combine(5).Succeeded());
    fs::remove_all(plan.Folder() + "/ImageData000");
    // A new reel from 0 in red 30 cannot replace reel.avi, so its three frames go to "reel
    // (2).avi".
    Frames(0, 3, 30);
    ASSERT_TRUE(Combine(3).Succeeded());
    // The same three frames at 120 wide replace only "reel (2).avi", leaving two movies.
    const CombineResult again = Combine(3, {}, 120, 90);
    ASSERT_TRUE(again.Succeeded()) << again.detail;
    EXPECT_EQ(FilesIn(plan.Folder()), (std::vector<std::string>{"reel (2).avi", "reel.avi"}));
    EXPECT_TRUE(IsReadableMovie(plan.Folder() + "/reel (2).avi", 120, 90, 18, 3));
    // reel.avi still has its five 160-wide frames.
    EXPECT_TRUE(IsReadableMovie(plan.MoviePath(), 160, 90, 18, 5));
}

TEST_F(MoviePlacementTest, AMovieWithoutARecordIsNeverReplaced)
{
    Frames(0, 3);
    // reel.avi is written before any combine, so no combine of this plan made it, and the very
    // first combine already takes "reel (2).avi".
    std::ofstream(plan.MoviePath()) << "a movie from elsewhere";
    const CombineResult result = Combine(3);
    ASSERT_TRUE(result.Succeeded()) << result.detail;
    EXPECT_EQ(Text(plan.MoviePath()), "a movie from elsewhere");
    EXPECT_TRUE(IsReadableMovie(plan.Folder() + "/reel (2).avi", 160, 90, 18, 3));
}

// A failed run keeps what it wrote, but never in the place of a finished movie.
TEST_F(MoviePlacementTest, AFailedRunsPartialNeverReplacesAMovie)
{
    Frames(0, 6);
    ASSERT_TRUE(Combine(6).Succeeded());
    const std::string whole = Text(plan.MoviePath());
    CombineCallbacks stopAtFour;
    // The callback returns false once it is handed frame 4. That stops the run as aborted after
    // four frames.
    stopAtFour.progress = [](int frame, int) { return frame < 4; };
    const CombineResult partial = Combine(6, stopAtFour, 120, 90);
    EXPECT_EQ(partial.outcome, CombineResult::Outcome::kAborted);
    // The aborted run left reel.avi byte for byte as the finished six-frame movie.
    EXPECT_TRUE(Text(plan.MoviePath()) == whole);
    EXPECT_EQ(partial.movies, std::vector<wxString>{wxString::FromUTF8(plan.Folder() + "/reel (2).avi")});
    EXPECT_TRUE(IsReadableMovie(plan.Folder() + "/reel (2).avi", 120, 90, 18, 4));
    // A later full run holds every frame of both: it replaces the first, the partial stays.
    ASSERT_TRUE(Combine(6, {}, 120, 90).Succeeded());
    // reel.avi now holds all six frames at the new width.
    EXPECT_TRUE(IsReadableMovie(plan.MoviePath(), 120, 90, 18, 6));
    EXPECT_EQ(FilesIn(plan.Folder()), (std::vector<std::string>{"reel (2).avi", "reel.avi"}));
}

// Split parts are named only when the run ends: a run killed midway leaves temporary
// files alone, never a finished part that the next run would keep beside its own.
TEST_F(MoviePlacementTest, SplitPartsTakeTheirNamesOnlyWhenTheRunEnds)
{
    Frames(0, 4);
    // The job is kept in a variable so its splitLimit can change between the two runs.
    CombineJob job = plan.Job(4);
    job.splitLimit = 1;  // a part per frame
    std::vector<std::vector<std::string>> seen;
    CombineCallbacks callbacks;
    // Records the folder at each progress call, that is, while the run is still writing.
    callbacks.progress = [&](int, int) {
        seen.push_back(FilesIn(plan.Folder()));
        return true;
    };
    MovieCombiner combiner(job, callbacks);
    ASSERT_TRUE(combiner.Combine(160, 90)) << combiner.Result().detail;
    // There is one progress call per frame, so four snapshots.
    ASSERT_EQ(seen.size(), 4u);
    for (const std::vector<std::string>& files : seen) {
        for (const std::string& name : files)
            EXPECT_EQ(fs::path(name).extension(), ".tmp") << name;
    }
    // Only at the end do the four parts take their two-digit numbered names.
    EXPECT_EQ(FilesIn(plan.Folder()),
              (std::vector<std::string>{"reel00.avi", "reel01.avi", "reel02.avi", "reel03.avi"}));

    // Combined again unsplit: the single file replaces every part.
    job.splitLimit = 0;
    // With splitLimit 0 the run writes a single reel.avi, and every numbered part is removed.
    MovieCombiner whole(job);
    ASSERT_TRUE(whole.Combine(160, 90)) << whole.Result().detail;
    EXPECT_EQ(FilesIn(plan.Folder()), std::vector<std::string>{"reel.avi"});
}

// What killed runs left is cleaned; files that only look alike are not.
TEST_F(MoviePlacementTest, OnlyWhatAKilledRunLeftIsCleaned)
{
    Frames(0, 2);
    // The explicit length 16 keeps the embedded zero bytes in the string.
    const std::string riff = std::string("RIFF\0\0\0\0AVI LIST", 16);
    const std::string matroska = "\x1A\x45\xDF\xA3" + std::string(12, '\0');
    // Only names made of the stem reel, an optional two-digit part number, a movie extension and
    // one .tmp ending are removed. An extra suffix, a second .tmp, .tmp2, a non-digit part or
    // another stem all stay.
    struct Leftover {
        const char* name;
        std::string bytes;
        bool removed;
    } leftovers[] = {
        {"reel.avi.tmp", riff, true},
        {"reel01.avi.tmp", riff, true},
        {"reel.mkv.tmp", matroska, true},
        {"reel.mp4.tmp", "", true},
        {"reel.mp4.tmp.tmp", "", false},
        {"reel.avi.tmp.txt", riff, false},
        {"reel.avi.tmp2", riff, false},
        {"reelx.avi.tmp", riff, false},
        {"other.avi.tmp", riff, false},
        {"reel02.avi.tmp.bak", riff, false},
    };
    for (const Leftover& l : leftovers)
        std::ofstream(plan.Folder() + "/" + l.name, std::ios::binary) << l.bytes;
    // This name fits the removed pattern, but the file holds plain text. It stays, while an empty
    // reel.mp4.tmp goes, so the contents decide too.
    std::ofstream(plan.Folder() + "/reel00.avi.tmp") << "notes a person wrote";
    ASSERT_TRUE(Combine(2).Succeeded());
    for (const Leftover& l : leftovers)
        EXPECT_EQ(fs::exists(plan.Folder() + "/" + l.name), !l.removed) << l.name;
    EXPECT_EQ(Text(plan.Folder() + "/reel00.avi.tmp"), "notes a person wrote");
}

TEST(MoviePlacement, StemsNumberFromTwo)
{
    // Number 1 gives the bare stem. From 2 on, the number follows in brackets after a space.
    EXPECT_EQ(MoviePlacement::Stem("reel", 1), "reel");
    EXPECT_EQ(MoviePlacement::Stem("reel", 2), "reel (2)");
    EXPECT_EQ(MoviePlacement::Stem("reel", 10), "reel (10)");
}
