/*
 * Tests MovieCombiner end to end. Each test builds frames on disk through PlanOnDisk and sets
 * format, speed or threads on the CombineJob it returns. It then runs Combine with an output size,
 * where 0 x 0 means the original size, checks the CombineResult, and probes the written movie for
 * codec, size, rate, frame count and title. The failure tests use CombineCallbacks to stop or run
 * out of disk space in the middle, or put a folder where the movie should go. They then check what
 * is left behind and that no .tmp file remains. The last test checks the format words and the
 * output size selections.
 */
#include "movie/MovieCombiner.h"
#include "MovieProbe.h"
#include "PlanOnDisk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace {
// The extension as UTF-8 text, used both for expected movie paths and for trace labels.
std::string Extension(MovieFormat format)
{
    return MovieFormatExtension(format).utf8_string();
}

// Nothing under a temporary name is left beside the movies.
bool NoTemporaryFileIn(const std::string& folder)
{
    // Only the folder's top level is scanned, and only the last extension counts, so any file
    // ending in ".tmp" fails the check.
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".tmp")
            return false;
    }
    return true;
}

// One row of the size table: the combine settings plus the ExpectedMovie fields codec, width,
// height, rate, frames, pixel format and title.
struct SizeCase {
    const char* name;
    MovieFormat format;
    int frameRate;                             // the plan's choice: 0 is 18, 1 is 24
    wxSize output;                             // 0 x 0: "Original"
    std::vector<std::pair<int, int>> frames;   // frame file sizes in order
    ExpectedMovie expected;                    // title and frames are filled in below
};

class MovieFormatsTest : public ::testing::Test {
protected:
    // Shared by every case in a test, so a case that leaves a movie at the same path must remove
    // it before the next case runs.
    PlanOnDisk plan{"Summer reel"};
};
}

TEST_F(MovieFormatsTest, EachFormatAndSizeGivesAPlayableMovieWithItsTitleAndExactRate)
{
    // The expected sizes show the rules: mp4 at original size rounds odd sizes down to even (41 x
    // 31 gives 40 x 30) while mkv and avi keep 41 x 31. When frame sizes change in the middle, the
    // movie keeps the first frame's size.
    const std::vector<SizeCase> cases = {
        {"mp4 720p", MovieFormat::kMp4, 1, {1280, 720}, {{64, 48}, {64, 48}, {64, 48}}, {"h264", 1280, 720, 24, 0, "yuv420p", ""}},
        {"mp4 original odd sizes become even", MovieFormat::kMp4, 0, {0, 0}, {{41, 31}, {41, 31}, {41, 31}},
         {"h264", 40, 30, 18, 0, "yuv420p", ""}},
        {"mp4 original, sizes changing in the middle", MovieFormat::kMp4, 1, {0, 0},
         {{40, 30}, {30, 40}, {64, 36}, {41, 31}}, {"h264", 40, 30, 24, 0, "yuv420p", ""}},
        {"mkv 720p", MovieFormat::kMkv, 0, {1280, 720}, {{64, 48}, {64, 48}}, {"ffv1", 1280, 720, 18, 0, "bgr0", ""}},
        {"mkv original keeps odd sizes", MovieFormat::kMkv, 1, {0, 0}, {{41, 31}, {41, 31}, {41, 31}},
         {"ffv1", 41, 31, 24, 0, "bgr0", ""}},
        {"mkv original, sizes changing in the middle", MovieFormat::kMkv, 0, {0, 0},
         {{40, 30}, {30, 40}, {1, 1}, {41, 31}}, {"ffv1", 40, 30, 18, 0, "bgr0", ""}},
        {"avi original", MovieFormat::kAvi, 0, {0, 0}, {{41, 31}, {41, 31}}, {"mjpeg", 41, 31, 18, 0, "", ""}},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own plan and folder, so earlier movies cannot affect this case's
        // movie path or its .tmp check.
        PlanOnDisk film{"Summer reel"};
        const int count = static_cast<int>(c.frames.size());
        for (int n = 0; n < count; ++n)
            film.AddFrame(n, c.frames[n].first, c.frames[n].second, static_cast<uint8_t>(40 * n), 120, 200);
        film.AddRawFrame(count, "not a picture");  // skipped: the movie is one frame shorter
        // With count real frames at 0 to count - 1, the unreadable one at count and nothing at
        // count + 1, only the unreadable frame counts as skipped, as checked below.
        CombineJob job = film.Job(count + 2);      // and the last frame is missing
        job.format = c.format;
        // A frameRate of 0 picks 18 frames per second and any other value picks 24.
        job.speed = FilmSpeed(c.frameRate != 0 ? FilmSpeed::Rate::k24 : FilmSpeed::Rate::k18);
        MovieCombiner combiner(job);
        // The output size is passed here and not set on the job; 0 x 0 keeps the frames' own size.
        ASSERT_TRUE(combiner.Combine(c.output.x, c.output.y)) << combiner.Result().detail;
        const std::string movie = film.MoviePath("", Extension(c.format));
        EXPECT_EQ(combiner.OutputPath().utf8_string(), movie);
        ASSERT_EQ(combiner.Result().movies.size(), 1u);
        EXPECT_EQ(combiner.Result().movies[0].utf8_string(), movie);
        EXPECT_EQ(combiner.Result().framesWritten, count);
        EXPECT_EQ(combiner.Result().framesSkipped, 1);
        ExpectedMovie expected = c.expected;
        expected.frames = count;
        // AVI movies are expected without a title, so the title stays empty for them.
        if (c.format != MovieFormat::kAvi)
            expected.title = "Summer reel";
        EXPECT_TRUE(IsPlayableMovie(movie, expected));
        EXPECT_TRUE(NoTemporaryFileIn(film.Folder()));
    }
}

// Every film speed and conversion in every format: the exact rational rate, as many frames
// as the film lasts at that rate (never shorter, at most one frame longer), and in the
// lossless movie each film frame shown in order, once or twice in an even pattern.
TEST_F(MovieFormatsTest, EachFilmSpeedAndConversionKeepsTheFilmsLengthInEveryFormat)
{
    using Rate = FilmSpeed::Rate;
    using Conversion = FilmSpeed::Conversion;
    // Seven frames is enough for the frame patterns below to repeat at least once.
    const int count = 7;
    // Each frame's decoded RGB bytes, used as the reference for the lossless mkv frames.
    std::vector<std::vector<uint8_t>> pictures;
    for (int n = 0; n < count; ++n) {
        int w = 0, h = 0;
        pictures.push_back(
            DjpegRgb(plan.AddFrame(n, 40, 30, static_cast<uint8_t>(30 * n), 100, static_cast<uint8_t>(200 - 20 * n)), w, h));
    }
    // Plain film rates, and rates converted to 25 or 30, so both the native and the converted
    // paths are covered.
    const std::vector<FilmSpeed> speeds = {
        FilmSpeed(Rate::k16), FilmSpeed(Rate::k16Two3), FilmSpeed(Rate::k16, Conversion::k25),
        FilmSpeed(Rate::k16Two3, Conversion::k30), FilmSpeed(Rate::k18, Conversion::k25),
        FilmSpeed(Rate::k24, Conversion::k30),
    };
    const struct {
        MovieFormat format;
        const char* codec;
    } formats[] = {{MovieFormat::kAvi, "mjpeg"}, {MovieFormat::kMp4, "h264"}, {MovieFormat::kMkv, "ffv1"}};
    for (const auto& f : formats) {
        for (const FilmSpeed& speed : speeds) {
            const FilmSpeed::Fraction movieRate = speed.Movie();
            SCOPED_TRACE(Extension(f.format) + " at " + FilmSpeed::RateWord(speed.rate) + ", converted to " +
                         FilmSpeed::ConversionWord(speed.conversion));
            CombineJob job = plan.Job(count);
            job.format = f.format;
            job.speed = speed;
            MovieCombiner combiner(job);
            ASSERT_TRUE(combiner.Combine(0, 0)) << combiner.Result().detail;
            EXPECT_EQ(combiner.Result().framesWritten, count);
            const std::string path = combiner.Result().movies.at(0).utf8_string();
            // The rate is checked as the fraction num / den; the last field is the denominator.
            // The frame count is the film's length expressed in movie frames.
            ExpectedMovie expected{f.codec, 40, 30, movieRate.num, speed.MovieFrames(count), "", "", movieRate.den};
            if (f.format != MovieFormat::kAvi)
                expected.title = "Summer reel";
            EXPECT_TRUE(IsPlayableMovie(path, expected));
            // The film's length in seconds. For example, 7 frames at a film rate of 16 give 0.4375
            // seconds.
            const double filmSeconds = count / speed.Film().Value();
            const double frameSeconds = 1 / movieRate.Value();
            const double duration = MovieDuration(path);
            // A 2 ms margin on each side. The duration may exceed the film's length by at most one
            // movie frame.
            EXPECT_GE(duration, filmSeconds - 0.002);
            EXPECT_LT(duration, filmSeconds + frameSeconds + 0.002);
            // Only the lossless movie is compared frame by frame; lossy codecs would not reproduce
            // the exact bytes.
            if (f.format != MovieFormat::kMkv)
                continue;
            const std::vector<uint8_t> rgb = DecodeMovieToRgb(path);
            // Three bytes per pixel of packed RGB.
            const size_t frameBytes = 40 * 30 * 3;
            ASSERT_EQ(rgb.size(), frameBytes * static_cast<size_t>(expected.frames));
            // The film frame movie frame k shows: k x film / movie, rounded down.
            for (long k = 0; k < expected.frames; ++k) {
                // Integer arithmetic in long rounds down exactly, with no floating-point error.
                // For example, at a film rate of 16/1 and a movie rate of 25/1, k = 3 gives 48 /
                // 25 = 1, so movie frame 3 shows film frame 1.
                const long shown = k * speed.Film().num * movieRate.den / (long(speed.Film().den) * movieRate.num);
                const auto frame = rgb.begin() + static_cast<long>(frameBytes) * k;
                EXPECT_TRUE(std::equal(frame, frame + static_cast<long>(frameBytes), pictures[size_t(shown)].begin()))
                    << "movie frame " << k << " is not film frame " << shown;
            }
        }
    }
}

TEST_F(MovieFormatsTest, LosslessMovieAtOriginalSizeIsEveryFrameBitForBitAndAKeyFrame)
{
    // Odd sizes, several colours, and a missing frame between them.
    std::vector<std::string> frames;
    // Frame 2 is left out, so the job over 5 frames writes 4.
    for (int n : {0, 1, 3, 4})
        frames.push_back(plan.AddFrame(n, 45, 33, static_cast<uint8_t>(250 - 50 * n), static_cast<uint8_t>(20 + 40 * n), 90));
    // The output must be the same whether one thread or several encode it.
    for (int threads : {1, 3}) {
        CombineJob job = plan.Job(5);
        job.format = MovieFormat::kMkv;
        job.threads = threads;
        MovieCombiner combiner(job);
        ASSERT_TRUE(combiner.Combine(0, 0)) << combiner.Result().detail;
        const std::string movie = plan.MoviePath("", ".mkv");
        // 18 is the job's rate when no speed is set; 4 is the number of frames actually present.
        ASSERT_TRUE(IsPlayableMovie(movie, {"ffv1", 45, 33, 18, 4, "bgr0", "Summer reel"}));
        std::vector<uint8_t> expected;
        for (const std::string& frame : frames) {
            int w = 0, h = 0;
            const std::vector<uint8_t> rgb = DjpegRgb(frame, w, h);
            // Each frame must decode at its full odd size before it is appended to the expected
            // bytes.
            ASSERT_EQ(rgb.size(), 45u * 33u * 3u) << frame;
            expected.insert(expected.end(), rgb.begin(), rgb.end());
        }
        // Lossless means the decoded movie equals the decoded JPEG frames byte for byte, in order.
        EXPECT_TRUE(DecodeMovieToRgb(movie) == expected) << threads << " threads";
        // Every frame decodes on its own, whichever thread encoded it.
        EXPECT_EQ(KeyFrameCount(movie), 4) << threads << " threads";
    }
}

TEST_F(MovieFormatsTest, AbortOrDiskFullAnswerInTheMiddleLeavesAPlayableMovie)
{
    // Ten frames, so the combine can be stopped after frame 4 with frames still left to write.
    for (int n = 0; n < 10; ++n)
        plan.AddFrame(n, 64, 48, static_cast<uint8_t>(20 * n), 100, 50);
    struct Case {
        const char* name;
        MovieFormat format;
        bool byDiskFull;
        CombineResult::Outcome outcome;
        ExpectedMovie expected;
    };
    const std::vector<Case> cases = {
        {"mp4 aborted", MovieFormat::kMp4, false, CombineResult::Outcome::kAborted, {"h264", 64, 48, 18, 4, "yuv420p", "Summer reel"}},
        {"mkv aborted", MovieFormat::kMkv, false, CombineResult::Outcome::kAborted, {"ffv1", 64, 48, 18, 4, "bgr0", "Summer reel"}},
        {"mp4 disk full, No", MovieFormat::kMp4, true, CombineResult::Outcome::kDiskFull, {"h264", 64, 48, 18, 4, "yuv420p", "Summer reel"}},
        {"mkv disk full, No", MovieFormat::kMkv, true, CombineResult::Outcome::kDiskFull, {"ffv1", 64, 48, 18, 4, "bgr0", "Summer reel"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CombineJob job = plan.Job(10);
        job.format = c.format;
        CombineCallbacks callbacks;
        int current = 0;
        // The progress callback stops the combine at frame 4 in the abort cases. In the disk-full
        // cases it always continues, so only the free-space answer stops them.
        callbacks.progress = [&](int frame, int) {
            current = frame;
            return c.byDiskFull || frame < 4;
        };
        callbacks.freeSpace = [&](const wxString&, uint64_t& bytes) {
            // Free space drops to 0 once progress reaches frame 4 in the disk-full cases;
            // otherwise it stays at 2^40 bytes.
            bytes = c.byDiskFull && current >= 4 ? 0 : uint64_t(1) << 40;
            return true;
        };
        // Answers No when asked whether to go on with a full disk.
        callbacks.continueWhenDiskFull = [] { return false; };
        MovieCombiner combiner(job, callbacks);
        EXPECT_FALSE(combiner.Combine(64, 48));
        EXPECT_EQ(combiner.Result().outcome, c.outcome);
        // Frames 0 to 3 are written before either stop, so every case expects a playable 4-frame
        // movie.
        EXPECT_EQ(combiner.Result().framesWritten, 4);
        const std::string movie = plan.MoviePath("", Extension(c.format));
        ASSERT_EQ(combiner.Result().movies.size(), 1u);
        EXPECT_TRUE(IsPlayableMovie(movie, c.expected));
        EXPECT_TRUE(NoTemporaryFileIn(plan.Folder()));
        // Removed so the next case, which uses the same plan and path, starts without a movie
        // there.
        fs::remove(movie);
    }
}

TEST_F(MovieFormatsTest, AMovieThatCannotBeCreatedLeavesNothing)
{
    plan.AddFrame(0, 64, 48);
    for (MovieFormat format : {MovieFormat::kMp4, MovieFormat::kMkv}) {
        CombineJob job = plan.Job(1);
        job.format = format;
        const std::string movie = plan.MoviePath("", Extension(format));
        fs::create_directory(movie);  // a folder stands in the movie's place
        MovieCombiner combiner(job);
        // Creating the output must fail with kCannotCreate, report no movie, leave the blocking
        // folder in place and leave no temporary file.
        EXPECT_FALSE(combiner.Combine(64, 48));
        EXPECT_EQ(combiner.Result().outcome, CombineResult::Outcome::kCannotCreate);
        EXPECT_NE(combiner.Result().detail.Find("cannot create"), wxNOT_FOUND) << combiner.Result().detail;
        EXPECT_TRUE(combiner.Result().movies.empty());
        EXPECT_TRUE(fs::is_directory(movie));
        EXPECT_TRUE(NoTemporaryFileIn(plan.Folder()));
    }
}

TEST(MovieFormat, WordsAndSizeSelections)
{
    for (MovieFormat format : {MovieFormat::kAvi, MovieFormat::kMp4, MovieFormat::kMkv}) {
        // Starts as kAvi, so the kAvi round trip passes even if parsing leaves the value
        // unchanged.
        MovieFormat parsed = MovieFormat::kAvi;
        // The word is upper-cased first, so parsing must ignore case.
        EXPECT_TRUE(ParseMovieFormat(MovieFormatWord(format).Upper(), parsed));
        EXPECT_EQ(parsed, format);
    }
    MovieFormat unchanged = MovieFormat::kMkv;
    // An unknown word returns false and must leave the output value as it was.
    EXPECT_FALSE(ParseMovieFormat("mov", unchanged));
    EXPECT_EQ(unchanged, MovieFormat::kMkv);
    // Selection 0 is 1920 x 1080, 1 is 1280 x 720, and 2 is the original-size marker.
    EXPECT_EQ(CombineJob::OutputSizeForSelection(0), wxSize(1920, 1080));
    EXPECT_EQ(CombineJob::OutputSizeForSelection(1), wxSize(1280, 720));
    EXPECT_TRUE(CombineJob::IsOriginalSize(CombineJob::OutputSizeForSelection(2).x, CombineJob::OutputSizeForSelection(2).y));
}
