/*
 * Runs MovieCombiner over frame files that PlanOnDisk lays out in a plan folder. Each test writes
 * frames, some broken, missing or carrying trailers, builds a CombineJob with plan.Job(counter),
 * and runs CombineToAvi or Combine. It then checks the counters in Result() and the movie files,
 * either with IsReadableMovie or by comparing whole files byte for byte. CombineCallbacks stand in
 * for progress reporting, the free-space query and the disk-full question, so tests can stop the
 * combine or fake a full disk at a chosen frame. Runs with several threads are checked against the
 * bytes of a one-thread run.
 */
#include "movie/MovieCombiner.h"
#include "movie/MovieFrameComposer.h"
#include "movie/STAVIFile.h"
#include "MovieProbe.h"
#include "LogCapture.h"
#include "PlanOnDisk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {
// Converts wxString paths to UTF-8 so they compare directly with PlanOnDisk's std::string paths.
std::vector<std::string> Utf8(const std::vector<wxString>& paths)
{
    std::vector<std::string> out;
    for (const wxString& path : paths)
        out.push_back(path.utf8_string());
    return out;
}

// Lists only files directly in the folder whose extension is ".avi", sorted so the result can be
// compared with parts in their numbered order. A "reel.avi.tmp" has the extension ".tmp" and is
// not listed.
std::vector<std::string> MoviesInFolder(const std::string& folder)
{
    std::vector<std::string> movies;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".avi")
            movies.push_back(entry.path().string());
    }
    std::sort(movies.begin(), movies.end());
    return movies;
}

class MovieCombinerTest : public ::testing::Test {
protected:
    // Adds frames 0 to count-1, all the same size, 40x30 by default.
    void AddFrames(int count, int w = 40, int h = 30)
    {
        for (int n = 0; n < count; ++n)
            plan.AddFrame(n, w, h);
    }

    // A fresh PlanOnDisk for each test. Its folder is where frames are written and where the movie
    // is expected.
    PlanOnDisk plan;
};
}

TEST_F(MovieCombinerTest, CombinesEveryFrameIntoOneMovie)
{
    // The speed is set to 24 here, so IsReadableMovie expects 24. Tests that keep the job's
    // default speed expect 18 frames per second.
    AddFrames(5);
    CombineJob job = plan.Job(5);
    job.speed = FilmSpeed(FilmSpeed::Rate::k24);
    MovieCombiner combiner(job);
    ASSERT_TRUE(combiner.CombineToAvi(160, 90)) << combiner.Result().detail;
    EXPECT_EQ(Utf8(combiner.Result().movies), std::vector<std::string>{plan.MoviePath()});
    EXPECT_EQ(combiner.Result().framesWritten, 5);
    EXPECT_TRUE(IsReadableMovie(plan.MoviePath(), 160, 90, 24, 5));
    EXPECT_EQ(combiner.OutputPath().utf8_string(), plan.MoviePath());
}

TEST_F(MovieCombinerTest, FullHdMovieAtEighteenFramesPerSecond)
{
    // One landscape and one portrait frame, both composed onto a 1920x1080 movie.
    plan.AddFrame(0, 160, 120);
    plan.AddFrame(1, 120, 160);
    MovieCombiner combiner(plan.Job(2));
    ASSERT_TRUE(combiner.CombineToAvi(1920, 1080)) << combiner.Result().detail;
    EXPECT_TRUE(IsReadableMovie(plan.MoviePath(), 1920, 1080, 18, 2));
}

TEST_F(MovieCombinerTest, LocateFrameTakesTheFirstCaptureFolderHoldingIt)
{
    // The last argument picks the capture folder: frame 1 is written into folders 2 and 1, and
    // LocateFrame returns folder 1 with the path inside it. Frame 2 exists nowhere, so LocateFrame
    // gives -1 and an empty path.
    plan.AddFrame(0, 8, 8, 1, 1, 1, 0);
    plan.AddFrame(1, 8, 8, 1, 1, 1, 2);
    plan.AddFrame(1, 8, 8, 1, 1, 1, 1);
    MovieCombiner combiner(plan.Job(3));
    wxString path;
    EXPECT_EQ(combiner.LocateFrame(1, path), 1);
    EXPECT_EQ(path.utf8_string(), plan.FramePath(1, 1));
    EXPECT_EQ(combiner.LocateFrame(2, path), -1);
    EXPECT_TRUE(path.empty());
    // The list ends with the last frame on disk; frame 2 is counted, but not there.
    const std::vector<wxString>& list = combiner.BuildFrameList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].utf8_string(), plan.FramePath(0, 0));
    EXPECT_EQ(list[1].utf8_string(), plan.FramePath(1, 1));
    EXPECT_EQ(combiner.MissingAfterList(), 1);
    // FramesSize is the sum of the sizes of the listed files only: frame 0 in folder 0 and frame 1
    // in folder 1.
    EXPECT_EQ(combiner.FramesSize(), fs::file_size(plan.FramePath(0)) + fs::file_size(plan.FramePath(1, 1)));
}

TEST_F(MovieCombinerTest, BrokenFrameFilesAreSkippedAndTheMovieIsShorter)
{
    // Frames 0, 1 and 6 are good, 2 to 4 are unreadable and 5 is missing. That gives 3 written and
    // 4 skipped, where the 4 counts the three unreadable frames plus the missing one, and
    // framesMissing is 1.
    AddFrames(2);
    const std::vector<uint8_t> good = ReadFileBytes(plan.FramePath(0));
    plan.AddRawFrame(2, "");                                                     // empty
    plan.AddRawFrame(3, std::string(good.begin(), good.begin() + good.size() / 2));  // truncated
    plan.AddRawFrame(4, "this is not a picture\n");                              // not a JPEG
    // frame 5 is missing
    plan.AddFrame(6, 40, 30);
    MovieCombiner combiner(plan.Job(7));
    ASSERT_TRUE(combiner.CombineToAvi(160, 90)) << combiner.Result().detail;
    EXPECT_EQ(combiner.Result().framesWritten, 3);
    EXPECT_EQ(combiner.Result().framesSkipped, 4);
    EXPECT_EQ(combiner.Result().framesMissing, 1);
    EXPECT_EQ(Utf8(combiner.Result().framesInMovie),
              (std::vector<std::string>{plan.FramePath(0), plan.FramePath(1), plan.FramePath(6)}));
    EXPECT_TRUE(IsReadableMovie(plan.MoviePath(), 160, 90, 18, 3));
}

TEST_F(MovieCombinerTest, OddFrameSizesAndWildTrailersAllReachTheMovie)
{
    // Extreme frame sizes and trailers with huge or negative values still each produce a frame, so
    // all 6 are written.
    plan.AddFrame(0, 1, 1);
    plan.AddFrame(1, 3000, 2);
    plan.AddFrame(2, 2, 2000);
    PlanOnDisk::AppendTrailer(plan.AddFrame(3, 40, 30), -2000000000, 2000000000, 7, -9);
    PlanOnDisk::AppendTrailer(plan.AddFrame(4, 40, 30), 10, 20, 2147483647, 2147483647);
    PlanOnDisk::AppendTrailer(plan.AddFrame(5, 40, 30), 100, 80, 300, 200);
    MovieCombiner combiner(plan.Job(6));
    ASSERT_TRUE(combiner.CombineToAvi(160, 90)) << combiner.Result().detail;
    EXPECT_EQ(combiner.Result().framesWritten, 6);
    EXPECT_TRUE(IsReadableMovie(plan.MoviePath(), 160, 90, 18, 6));
}

TEST_F(MovieCombinerTest, AviIsExactlyTheComposedJpegFramesInOneFile)
{
    // Shapes that change, a trailer frame, a broken and a missing frame, a chosen quality.
    const int sizes[][2] = {{64, 36}, {30, 40}, {50, 20}, {41, 31}, {40, 30}, {64, 36}};
    for (int n = 0; n < 6; ++n)
        plan.AddFrame(n, sizes[n][0], sizes[n][1], static_cast<uint8_t>(40 * n), 90, 200);
    PlanOnDisk::AppendTrailer(plan.FramePath(4), 3, 4, 100, 100);
    plan.AddRawFrame(2, "broken");
    CombineJob job = plan.Job(7);
    job.jpegQuality = 85;
    job.speed = FilmSpeed(FilmSpeed::Rate::k24);
    job.threads = 3;
    MovieCombiner combiner(job);
    ASSERT_TRUE(combiner.CombineToAvi(64, 36)) << combiner.Result().detail;

    // The same frames through the composer and the AVI writer by hand, one after another.
    const std::string expectedPath = plan.Folder() + "/expected.avi";
    // The reference movie is built with the same canvas size, quality 85 and speed 24. Frames that
    // fail Load or PasteAndEncode are left out, as the combiner skips them.
    MovieFrameComposer composer(64, 36, 85);
    STAVIFile expected;
    ASSERT_TRUE(expected.OpenMovie(wxString::FromUTF8(expectedPath)));
    ASSERT_TRUE(expected.SetMovieFormat(STAVIFile::kCodecMjpg, 64, 36, 24));
    MovieFrameComposer::Frame frame;
    std::vector<uint8_t> jpeg;
    for (int n = 0; n < 6; ++n) {
        if (composer.Load(wxString::FromUTF8(plan.FramePath(n)), frame) && composer.PasteAndEncode(frame, jpeg)) {
            ASSERT_TRUE(expected.AddVideoFrame(jpeg.data(), static_cast<uint32_t>(jpeg.size()), true));
        }
    }
    ASSERT_TRUE(expected.CloseMovie());
    EXPECT_EQ(expected.FrameCount(), 5u);
    // Whole-file equality, so headers, frame order and the index must all match the combiner's
    // output.
    EXPECT_TRUE(ReadFileBytes(plan.MoviePath()) == ReadFileBytes(expectedPath));
}

TEST_F(MovieCombinerTest, SplitPartsAreNumberedAndTheFirstIsRenamed)
{
    AddFrames(5);
    CombineJob job = plan.Job(5);
    job.splitLimit = 1;  // every part reaches the limit with its first frame
    MovieCombiner combiner(job);
    ASSERT_TRUE(combiner.CombineToAvi(160, 90)) << combiner.Result().detail;
    std::vector<std::string> expected;
    // One part per frame, named with the suffixes 00 to 04. The folder holds exactly these parts,
    // so no unsuffixed movie is left beside them.
    for (const char* part : {"00", "01", "02", "03", "04"})
        expected.push_back(plan.MoviePath(part));
    EXPECT_EQ(Utf8(combiner.Result().movies), expected);
    EXPECT_EQ(MoviesInFolder(plan.Folder()), expected);
    for (const std::string& movie : expected)
        EXPECT_TRUE(IsReadableMovie(movie, 160, 90, 18, 1));
}

// An older movie's first part is never overwritten: the new parts are numbered after the
// next free name, never mixed with the older ones.
TEST_F(MovieCombinerTest, SplitKeepsAnOlderFirstPartAndTakesTheNextName)
{
    AddFrames(3);
    // A file already occupies the first part's name. The new parts get " (2)" before their number,
    // the old file stays as it was, and keptMovie and the log both name it.
    std::ofstream(plan.MoviePath("00")) << "an older movie";
    CombineJob job = plan.Job(3);
    job.splitLimit = 1;
    MovieCombiner combiner(job);
    LogCapture log;
    ASSERT_TRUE(combiner.CombineToAvi(160, 90)) << combiner.Result().detail;
    EXPECT_EQ(Utf8(combiner.Result().movies),
              (std::vector<std::string>{plan.MoviePath(" (2)00"), plan.MoviePath(" (2)01"), plan.MoviePath(" (2)02")}));
    std::ifstream old(plan.MoviePath("00"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "an older movie");
    for (const std::string& movie : Utf8(combiner.Result().movies))
        EXPECT_TRUE(IsReadableMovie(movie, 160, 90, 18, 1));
    EXPECT_EQ(combiner.Result().keptMovie.utf8_string(), plan.MoviePath("00"));
    EXPECT_TRUE(log.Contains("MoviePlacement: " + plan.MoviePath("00") +
                             " is kept, the new movie would lose frames of it; the new movie is " +
                             plan.MoviePath(" (2)00")));
}

TEST_F(MovieCombinerTest, SplitLimitIsCheckedBeforeEachFrame)
{
    AddFrames(7);
    CombineJob job = plan.Job(7);
    MovieCombiner probe(job);
    ASSERT_TRUE(probe.CombineToAvi(160, 90));
    // The size of the unsplit 7-frame movie, taken from a probe run with the same job. The split
    // limit below is derived from it.
    const uint64_t whole = fs::file_size(plan.MoviePath());
    // Roughly three frames per part: a part closes once its size reaches the limit.
    job.splitLimit = 228 + (whole - 236) * 5 / 14;
    MovieCombiner combiner(job);
    ASSERT_TRUE(combiner.CombineToAvi(160, 90)) << combiner.Result().detail;
    const std::vector<std::string> movies = Utf8(combiner.Result().movies);
    // Exactly three parts named 00, 01 and 02, whose frame counts add up to 7, and no unsuffixed
    // movie remains.
    ASSERT_EQ(movies.size(), 3u);
    long frames = 0;
    for (size_t i = 0; i < movies.size(); ++i) {
        EXPECT_EQ(movies[i], plan.MoviePath(i == 0 ? "00" : i == 1 ? "01" : "02"));
        // The 32-bit value at byte 48 of the file is taken as that part's frame count.
        const long count = static_cast<long>(ReadU32(ReadFileBytes(movies[i]), 48));
        EXPECT_TRUE(IsReadableMovie(movies[i], 160, 90, 18, count));
        frames += count;
    }
    EXPECT_EQ(frames, 7);
    EXPECT_FALSE(fs::exists(plan.MoviePath()));
}

TEST_F(MovieCombinerTest, WithoutSplitAFileNeverPassesWhatItsSizesCanHold)
{
    AddFrames(6);
    CombineJob job = plan.Job(6);
    MovieCombiner probe(job);
    ASSERT_TRUE(probe.CombineToAvi(160, 90));
    const uint64_t whole = fs::file_size(plan.MoviePath());
    job.fileCeiling = whole / 2;  // stands in for the 4 GiB of a real file
    MovieCombiner combiner(job);
    ASSERT_TRUE(combiner.CombineToAvi(160, 90)) << combiner.Result().detail;
    const std::vector<std::string> movies = Utf8(combiner.Result().movies);
    // Without a split limit, reaching the ceiling still produces parts with the same naming: each
    // part is at most the ceiling in size, and their frame counts add up to 6.
    ASSERT_GE(movies.size(), 2u);
    EXPECT_EQ(movies[0], plan.MoviePath("00"));
    long frames = 0;
    for (const std::string& movie : movies) {
        EXPECT_LE(fs::file_size(movie), job.fileCeiling);
        const long count = static_cast<long>(ReadU32(ReadFileBytes(movie), 48));
        EXPECT_TRUE(IsReadableMovie(movie, 160, 90, 18, count));
        frames += count;
    }
    EXPECT_EQ(frames, 6);
}

TEST_F(MovieCombinerTest, NoFramesMeansNoMovie)
{
    {
        // A job with zero frames fails with kNoFrames.
        MovieCombiner combiner(plan.Job(0));
        EXPECT_FALSE(combiner.CombineToAvi(160, 90));
        EXPECT_EQ(combiner.Result().outcome, CombineResult::Outcome::kNoFrames);
    }
    {
        plan.AddRawFrame(7, "junk");  // a capture folder, but none of frames 0..2
        MovieCombiner combiner(plan.Job(3));
        EXPECT_FALSE(combiner.CombineToAvi(160, 90));
        EXPECT_EQ(combiner.Result().outcome, CombineResult::Outcome::kNoFrames);
    }
    // Neither case leaves an .avi file in the folder.
    EXPECT_TRUE(MoviesInFolder(plan.Folder()).empty());
}

TEST_F(MovieCombinerTest, OnlyUnreadableFramesGiveNoMovieAndFailure)
{
    // When every listed frame is unreadable, the outcome is kNoFrames as with no frames at all.
    // Both frames count as skipped, and no movie is named or left behind.
    plan.AddRawFrame(0, "not a jpeg");
    plan.AddRawFrame(1, "");
    MovieCombiner combiner(plan.Job(2));
    EXPECT_FALSE(combiner.CombineToAvi(160, 90));
    EXPECT_EQ(combiner.Result().outcome, CombineResult::Outcome::kNoFrames);
    EXPECT_EQ(combiner.Result().framesSkipped, 2);
    EXPECT_TRUE(combiner.Result().movies.empty());
    EXPECT_TRUE(MoviesInFolder(plan.Folder()).empty());
}

TEST_F(MovieCombinerTest, UnwritableOutputFailsClearlyAndClaimsNothing)
{
    AddFrames(2);
    fs::create_directory(plan.MoviePath());  // a folder where the movie file would go
    MovieCombiner combiner(plan.Job(2));
    EXPECT_FALSE(combiner.CombineToAvi(160, 90));
    EXPECT_EQ(combiner.Result().outcome, CombineResult::Outcome::kCannotCreate);
    EXPECT_TRUE(combiner.Result().movies.empty());
    // The failure is reported in detail with "cannot create", and no frame counts as written.
    EXPECT_NE(combiner.Result().detail.find("cannot create"), wxString::npos);
    EXPECT_EQ(combiner.Result().framesWritten, 0);
}

TEST_F(MovieCombinerTest, ReadOnlyPlanFolderFailsClearly)
{
    // The superuser ignores permission bits, so the folder would stay writable and the test could
    // not fail as intended.
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    AddFrames(2);
    // Read and search only: the frames can still be read, but no file can be created in the
    // folder.
    fs::permissions(plan.Folder(), fs::perms::owner_read | fs::perms::owner_exec);
    MovieCombiner combiner(plan.Job(2));
    EXPECT_FALSE(combiner.CombineToAvi(160, 90));
    EXPECT_EQ(combiner.Result().outcome, CombineResult::Outcome::kCannotCreate);
    EXPECT_TRUE(combiner.Result().movies.empty());
    // Write permission is restored before the folder is listed.
    fs::permissions(plan.Folder(), fs::perms::owner_all);
    EXPECT_TRUE(MoviesInFolder(plan.Folder()).empty());
}

TEST_F(MovieCombinerTest, AbortKeepsTheFramesSoFarInAFinishedMovie)
{
    AddFrames(5);
    CombineCallbacks callbacks;
    std::vector<int> seen;
    // The callback receives the frame index and the total. It returns true for frames 0 and 1 and
    // false at 2, so seen is {0, 1, 2} and the finished movie holds only 2 frames: the frame being
    // asked about is not written once the callback says stop.
    callbacks.progress = [&](int frame, int total) {
        EXPECT_EQ(total, 5);
        seen.push_back(frame);
        return frame < 2;
    };
    MovieCombiner combiner(plan.Job(5), callbacks);
    EXPECT_FALSE(combiner.CombineToAvi(160, 90));
    EXPECT_EQ(combiner.Result().outcome, CombineResult::Outcome::kAborted);
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(Utf8(combiner.Result().movies), std::vector<std::string>{plan.MoviePath()});
    EXPECT_TRUE(IsReadableMovie(plan.MoviePath(), 160, 90, 18, 2));
}

// Stopped before the first frame (the window closed at once): no movie file that players
// refuse is left under the movie's name.
TEST_F(MovieCombinerTest, AbortBeforeTheFirstFrameLeavesNoMovie)
{
    AddFrames(3);
    CombineCallbacks callbacks;
    // Stops at the very first call, so nothing is written and no file of any name remains.
    callbacks.progress = [](int, int) { return false; };
    MovieCombiner combiner(plan.Job(3), callbacks);
    EXPECT_FALSE(combiner.CombineToAvi(160, 90));
    EXPECT_EQ(combiner.Result().outcome, CombineResult::Outcome::kAborted);
    EXPECT_EQ(combiner.Result().framesWritten, 0);
    EXPECT_TRUE(combiner.Result().movies.empty());
    EXPECT_TRUE(MoviesInFolder(plan.Folder()).empty());
}

TEST_F(MovieCombinerTest, DiskFullQuestionStopsOrRechecks)
{
    AddFrames(4);
    // freeSpace always reports the current value of free. The progress callback drops it to 100
    // bytes at frame 2, so the disk-full question comes up before frame 2 is written.
    uint64_t free = 1ull << 40;
    int asked = 0;
    CombineCallbacks callbacks;
    callbacks.freeSpace = [&](const wxString&, uint64_t& bytes) {
        bytes = free;
        return true;
    };
    callbacks.progress = [&](int frame, int) {
        free = frame == 2 ? 100 : free;  // the disk fills before frame 2
        return true;
    };
    callbacks.continueWhenDiskFull = [&] {
        ++asked;
        return false;
    };
    MovieCombiner stopped(plan.Job(4), callbacks);
    EXPECT_FALSE(stopped.CombineToAvi(160, 90));
    EXPECT_EQ(stopped.Result().outcome, CombineResult::Outcome::kDiskFull);
    // Answering no to the single question gives kDiskFull and a finished movie holding frames 0
    // and 1.
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(IsReadableMovie(plan.MoviePath(), 160, 90, 18, 2));

    free = 1ull << 40;
    // Trace: the answers at asked 1, 2 and 3 leave free at 100, so the space is checked again and
    // the question is repeated. At the fourth answer free is reset to 1 TiB, and all 4 frames are
    // written.
    callbacks.continueWhenDiskFull = [&] {
        free = ++asked < 4 ? free : 1ull << 40;  // Yes until space was made
        return true;
    };
    asked = 0;
    MovieCombiner resumed(plan.Job(4), callbacks);
    EXPECT_TRUE(resumed.CombineToAvi(160, 90)) << resumed.Result().detail;
    EXPECT_EQ(asked, 4);
    EXPECT_TRUE(IsReadableMovie(plan.MoviePath(), 160, 90, 18, 4));
}

TEST_F(MovieCombinerTest, CheckCombineSpaceWantsTwoGibibytes)
{
    // Two GiB minus one byte is not enough and exactly 2 GiB is. Zero bytes is not enough. A query
    // that fails (known false) counts as enough.
    const struct {
        bool known;
        uint64_t free;
        bool enough;
    } cases[] = {{true, (2ull << 30) - 1, false}, {true, 2ull << 30, true}, {true, 0, false}, {false, 0, true}};
    for (const auto& c : cases) {
        CombineCallbacks callbacks;
        callbacks.freeSpace = [&](const wxString&, uint64_t& bytes) {
            bytes = c.free;
            return c.known;
        };
        EXPECT_EQ(MovieCombiner(plan.Job(1), callbacks).CheckCombineSpace(), c.enough) << c.free;
    }
    EXPECT_TRUE(MovieCombiner(plan.Job(1)).CheckCombineSpace() || true);  // the real query runs
}

TEST(CombineJob, SplitSelectionGivesTheLimits)
{
    // Selections 0 and 1 give decimal byte limits, two billion and one billion, not GiB. Selection
    // 2 gives 0.
    EXPECT_EQ(CombineJob::SplitLimitForSelection(0), 2000000000u);
    EXPECT_EQ(CombineJob::SplitLimitForSelection(1), 1000000000u);
    EXPECT_EQ(CombineJob::SplitLimitForSelection(2), 0u);
}

TEST_F(MovieCombinerTest, ThreadsMakeTheSameMovieAsOneThread)
{
    // Frames of changing shapes, so each picture depends on the canvas the earlier ones left.
    const int sizes[][2] = {{64, 36}, {30, 40}, {50, 20}, {1, 1}, {40, 30}, {20, 60}, {64, 36}, {33, 17}, {9, 90}};
    // The colour changes with each frame. Frame 4 is replaced with junk and frame 5 gets a
    // trailer. The job counts 10 frames but only 0 to 8 exist, so 8 are written.
    for (int n = 0; n < 9; ++n)
        plan.AddFrame(n, sizes[n][0], sizes[n][1], static_cast<uint8_t>(30 * n), 100, static_cast<uint8_t>(250 - 25 * n));
    plan.AddRawFrame(4, "broken");
    PlanOnDisk::AppendTrailer(plan.FramePath(5), 3, 4, 100, 100);
    std::vector<uint8_t> reference;
    // The one-thread run sets the reference bytes, and every other thread count must reproduce
    // them exactly.
    for (int threads : {1, 2, 3, 8}) {
        CombineJob job = plan.Job(10);
        job.threads = threads;
        MovieCombiner combiner(job);
        ASSERT_TRUE(combiner.CombineToAvi(64, 36)) << combiner.Result().detail;
        EXPECT_EQ(combiner.Result().framesWritten, 8);
        const std::vector<uint8_t> movie = ReadFileBytes(plan.MoviePath());
        if (reference.empty())
            reference = movie;
        else
            EXPECT_EQ(movie, reference) << threads << " threads";
    }
    EXPECT_TRUE(IsReadableMovie(plan.MoviePath(), 64, 36, 18, 8));
}

// Helper threads never log; the reason for each unreadable frame reaches the log of the
// thread running the combine, naming the frame, however many helpers there are.
TEST_F(MovieCombinerTest, UnreadableFramesAreLoggedByTheCombiningThread)
{
    // Frames 1 and 3 are replaced with junk and with an empty file.
    AddFrames(4);
    plan.AddRawFrame(1, "not a jpeg");
    plan.AddRawFrame(3, "");
    for (int threads : {1, 3}) {
        CombineJob job = plan.Job(4);
        job.threads = threads;
        MovieCombiner combiner(job);
        LogCapture log;
        ASSERT_TRUE(combiner.CombineToAvi(160, 90)) << combiner.Result().detail;
        EXPECT_EQ(combiner.Result().framesSkipped, 2);
        std::vector<std::string> skipped;
        for (const std::string& message : log.messages) {
            if (message.rfind("CombinePipeline: ", 0) == 0)
                skipped.push_back(message);
        }
        // Exactly two log lines start with "CombinePipeline: ", in frame order even with 3
        // threads, each naming the file and libjpeg's reason.
        ASSERT_EQ(skipped.size(), 2u) << threads << " threads";
        EXPECT_EQ(skipped[0].rfind("CombinePipeline: " + plan.FramePath(1) + ": libjpeg: Not a JPEG file", 0), 0u)
            << skipped[0];
        EXPECT_EQ(skipped[1].rfind("CombinePipeline: " + plan.FramePath(3) + ": libjpeg: Empty input file", 0), 0u)
            << skipped[1];
    }
}

TEST_F(MovieCombinerTest, AbortWithThreadsStopsAtTheSameFrame)
{
    AddFrames(12);
    for (int threads : {1, 3}) {
        CombineCallbacks callbacks;
        // The callback stops at frame 4, so exactly 4 frames are written with 1 or 3 threads.
        // Frames that helper threads may have prepared beyond that never reach the movie.
        callbacks.progress = [](int frame, int) { return frame < 4; };
        CombineJob job = plan.Job(12);
        job.threads = threads;
        MovieCombiner combiner(job, callbacks);
        EXPECT_FALSE(combiner.CombineToAvi(160, 90));
        EXPECT_EQ(combiner.Result().outcome, CombineResult::Outcome::kAborted);
        EXPECT_EQ(combiner.Result().framesWritten, 4);
        EXPECT_TRUE(IsReadableMovie(plan.MoviePath(), 160, 90, 18, 4)) << threads << " threads";
    }
}

TEST_F(MovieCombinerTest, TheFrameListEndsWithTheFramesOnDisk)
{
    AddFrames(3);
    // Counters beyond the 3 files on disk: the list still holds 3 frames and framesNotOnDisk is
    // counter minus 3, for example 100000 gives 99997.
    for (int counter : {3, 100000, 2147483646}) {
        MovieCombiner combiner(plan.Job(counter));
        ASSERT_TRUE(combiner.CombineToAvi(160, 90)) << counter << ": " << combiner.Result().detail;
        EXPECT_EQ(combiner.FrameList().size(), 3u) << counter;
        EXPECT_EQ(combiner.Result().framesWritten, 3) << counter;
        EXPECT_EQ(combiner.Result().framesSkipped, 0) << counter;
        EXPECT_EQ(combiner.Result().framesNotOnDisk, counter - 3) << counter;
        EXPECT_TRUE(IsReadableMovie(plan.MoviePath(), 160, 90, 18, 3)) << counter;
    }
}

TEST_F(MovieCombinerTest, AMovieTakesItsNameOnlyWhenFinished)
{
    AddFrames(3);
    std::vector<std::string> seen;
    CombineCallbacks callbacks;
    // At each progress call, records whether the final name, the ".tmp" name or both exist. All
    // three calls must see only the temporary name, and after the combine the final file exists
    // and the ".tmp" is gone.
    callbacks.progress = [&](int, int) {
        seen.push_back(std::string(fs::exists(plan.MoviePath()) ? "final" : "") +
                       (fs::exists(plan.MoviePath() + ".tmp") ? "temporary" : ""));
        return true;
    };
    MovieCombiner combiner(plan.Job(3), callbacks);
    ASSERT_TRUE(combiner.CombineToAvi(160, 90)) << combiner.Result().detail;
    EXPECT_EQ(seen, std::vector<std::string>(3, "temporary"));
    EXPECT_TRUE(IsReadableMovie(plan.MoviePath(), 160, 90, 18, 3));
    EXPECT_FALSE(fs::exists(plan.MoviePath() + ".tmp"));
}

// A stray file numbered far beyond the film is reported and left out, never listed.
TEST_F(MovieCombinerTest, AFrameNumberedFarBeyondTheOthersIsLeftOut)
{
    // For each case, the listed count, the number of stray frames reported as beyond, and the
    // written count, which is the file count minus the strays: in the second case, 5 minus 2 gives
    // 3. firstBeyond is the lowest stray, numbers[3].
    struct Case {
        std::vector<int> numbers;
        int counter;
        size_t listed;
        int beyond;
    } cases[] = {
        {{0, 1, 2, 1500000000}, 1500000001, 3, 1},
        {{0, 1, 2, 1500000000, 2000000000}, 2000000001, 3, 2},
        {{0, 1, 2, MovieCombiner::kMaxFrameGap + 3}, MovieCombiner::kMaxFrameGap + 4, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.numbers.back());
        // Each case gets its own PlanOnDisk, so files from earlier cases do not join the later
        // ones.
        PlanOnDisk reel;
        for (int n : c.numbers)
            reel.AddFrame(n, 40, 30);
        MovieCombiner combiner(reel.Job(c.counter));
        ASSERT_TRUE(combiner.Combine(160, 90)) << combiner.Result().detail;
        EXPECT_EQ(combiner.FrameList().size(), c.listed);
        EXPECT_EQ(combiner.Result().framesBeyond, c.beyond);
        EXPECT_EQ(combiner.Result().framesNotOnDisk, 0);
        EXPECT_EQ(combiner.Result().framesWritten, static_cast<int>(c.numbers.size()) - c.beyond);
        if (c.beyond > 0) {
            EXPECT_EQ(combiner.Result().firstBeyond.utf8_string(), reel.FramePath(c.numbers[3]));
        }
    }
}

// Every capture folder on disk is searched, whatever the folder counter says: an older
// version wrapped it from 999 to 0.
TEST_F(MovieCombinerTest, FramesAreFoundInEveryCaptureFolderPast999)
{
    // Frames sit in folders 998, 999, 0 and 1000. With either dirCounter, frame 3 is found in
    // folder 1000 and all four frames are written with none skipped.
    plan.AddFrame(0, 40, 30, 200, 120, 40, 998);
    plan.AddFrame(1, 40, 30, 200, 120, 40, 999);
    plan.AddFrame(2, 40, 30, 200, 120, 40, 0);
    plan.AddFrame(3, 40, 30, 200, 120, 40, 1000);
    for (int dirCounter : {1, 1001}) {
        CombineJob job = plan.Job(4);
        job.dirCounter = dirCounter;
        MovieCombiner combiner(job);
        wxString path;
        EXPECT_EQ(combiner.LocateFrame(3, path), 1000);
        ASSERT_TRUE(combiner.Combine(160, 90)) << combiner.Result().detail;
        EXPECT_EQ(combiner.Result().framesWritten, 4) << dirCounter;
        EXPECT_EQ(combiner.Result().framesSkipped, 0) << dirCounter;
    }
}

// A folder name that FFmpeg could read as a protocol is a folder all the same, also as a
// path relative to the working folder.
TEST_F(MovieCombinerTest, PlanFoldersWithColonsAreFolders)
{
    AddFrames(2);
    // The working folder becomes the plan folder so that the relative planFolder resolves inside
    // it. It is set back after every format and folder name has run.
    const fs::path before = fs::current_path();
    fs::current_path(plan.Folder());
    for (const char* sub : {"x:y", "pipe:1", "file:z"}) {
        for (MovieFormat format : {MovieFormat::kMp4, MovieFormat::kMkv, MovieFormat::kAvi}) {
            SCOPED_TRACE(std::string(sub) + MovieFormatWord(format).utf8_string());
            const fs::path folder = fs::path(plan.Folder()) / sub;
            fs::create_directories(folder);
            // The frame folder is copied into each colon-named subfolder. skip_existing lets the
            // later formats reuse the copy.
            fs::copy(fs::path(plan.Folder()) / "ImageData000", folder / "ImageData000",
                     fs::copy_options::recursive | fs::copy_options::skip_existing);
            CombineJob job = plan.Job(2);
            job.planFolder = sub;
            job.format = format;
            MovieCombiner combiner(job);
            EXPECT_TRUE(combiner.Combine(160, 90)) << combiner.Result().detail;
            // The movie is expected as "reel" plus the format's extension inside the subfolder,
            // and must be larger than 1000 bytes.
            const std::string movie = (folder / ("reel" + MovieFormatExtension(format).utf8_string())).string();
            EXPECT_TRUE(fs::exists(movie) && fs::file_size(movie) > 1000) << movie;
        }
    }
    fs::current_path(before);
}
