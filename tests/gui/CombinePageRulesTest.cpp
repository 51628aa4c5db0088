// The movie page's rules without the page: the playback clock and the play, pause and
// stop rules with the time labels, the keep question before a combine, the format and
// output-size choices, and the preview loader that makes the pictures the page draws.
#include "PlanOnDisk.h"
#include "gui/movie/KeepQuestion.h"
#include "gui/movie/MovieChoices.h"
#include "gui/movie/PlaybackClock.h"
#include "gui/movie/PreviewLoader.h"
#include "gui/movie/PreviewPlayback.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <limits>
#include <mutex>

namespace {
using namespace std::chrono_literals;
using TimePoint = PlaybackClock::Clock::time_point;
// A fixed point 1000 s past the clock's epoch, so cases can step before it, as t0 - 5s does.
const TimePoint t0{std::chrono::seconds(1000)};

struct TimeCase {
    int frames;
    int frameRate;
    int index;
    const char* current;
    const char* total;
};

// Labels show whole seconds, cut down: the total is the last index x 1000 / rate, e.g. 99 x 1000 /
// 18 = 5500 ms gives 00:00:05, and the current label treats the seeked index the same way.
TEST(PreviewPlaybackTest, TimeLabelsFollowTheFrameRateChoice)
{
    const TimeCase cases[] = {
        {100, 0, 0, "00:00:00", "00:00:05"},     // 99 x 1000 / 18 = 5500 ms
        {100, 1, 99, "00:00:04", "00:00:04"},    // 4125 ms at 24
        {100, 7, 48, "00:00:02", "00:00:04"},    // any choice but 0 is 24
        {64801, 0, 64800, "01:00:00", "01:00:00"},
        {1, 0, 0, "00:00:00", "00:00:00"},
        {0, 0, 0, "00:00:00", "00:00:00"},       // no frames: never a negative time
    };
    for (const TimeCase& c : cases) {
        PreviewPlayback playback;
        playback.Reset(c.frames);
        playback.SetFrameRate(c.frameRate, t0);
        playback.Seek(c.index, t0);
        EXPECT_EQ(playback.CurrentText(), c.current) << c.frames << " frames, choice " << c.frameRate;
        EXPECT_EQ(playback.TotalText(), c.total) << c.frames << " frames, choice " << c.frameRate;
    }
}

// The period is 1000 ms / rate, cut down: 55 for 18 and 41 for 24. FrameAt adds elapsed ms x rate
// / 1000, cut down, to the start frame, so at 24 fps 41 ms adds 0 and 42 ms adds 1; a time before
// the start gives the start frame, and a huge time stops at the int maximum.
TEST(PlaybackClockTest, TimerPeriodAndFramesDueFollowTheRate)
{
    EXPECT_EQ(PlaybackClock::TimerMs(0), 55);
    EXPECT_EQ(PlaybackClock::TimerMs(1), 41);
    PlaybackClock clock;
    clock.Start(10, 24, t0);
    EXPECT_EQ(clock.FrameAt(t0 - 5s), 10);
    EXPECT_EQ(clock.FrameAt(t0 + 41ms), 10);
    EXPECT_EQ(clock.FrameAt(t0 + 42ms), 11);
    EXPECT_EQ(clock.FrameAt(t0 + 1s), 34);
    clock.Start(0, 18, t0);
    EXPECT_EQ(clock.FrameAt(t0 + 10s), 180);
    EXPECT_EQ(clock.FrameAt(t0 + 24h), 1555200);
    EXPECT_EQ(clock.FrameAt(t0 + 24h * 365 * 10), std::numeric_limits<int>::max()) << "no overflow";
}

// At 24 fps, a tick at 20 ms still shows frame 0 yet returns true while playing, and 84 ms gives
// 84 x 24 / 1000 = 2; after Pause, a tick returns false and moves nothing.
TEST(PreviewPlaybackTest, PlayPauseAndStop)
{
    PreviewPlayback playback;
    playback.Reset(0);
    EXPECT_FALSE(playback.Play(t0)) << "nothing to play";
    EXPECT_EQ(playback.State(), PreviewPlayback::Mode::kStopped);

    playback.Reset(50);
    playback.SetFrameRate(1, t0);
    EXPECT_EQ(playback.TimerMs(), 41);
    ASSERT_TRUE(playback.Play(t0));
    EXPECT_TRUE(playback.Tick(t0 + 20ms));
    EXPECT_EQ(playback.Index(), 0) << "too early for frame 1";
    EXPECT_TRUE(playback.Tick(t0 + 84ms));
    EXPECT_EQ(playback.Index(), 2);
    playback.Pause();
    EXPECT_EQ(playback.State(), PreviewPlayback::Mode::kPaused);
    EXPECT_FALSE(playback.Tick(t0 + 2s)) << "a tick after pause moves nothing";
    EXPECT_EQ(playback.Index(), 2);
    // Play goes on from the paused frame, on a new clock.
    ASSERT_TRUE(playback.Play(t0 + 10s));
    EXPECT_TRUE(playback.Tick(t0 + 10s + 42ms));
    EXPECT_EQ(playback.Index(), 3);
    // Stop rewinds to frame 0 as well as stopping.
    playback.Stop();
    EXPECT_EQ(playback.Index(), 0);
    EXPECT_EQ(playback.State(), PreviewPlayback::Mode::kStopped);
}

// A tick that comes late (slow disk, busy machine) skips to the frame due: the film keeps
// its length in time instead of slowing down.
TEST(PreviewPlaybackTest, LateTicksDropFramesAndTheEndStopsAtZero)
{
    // At 18 fps, 500 ms is frame 9 and 1 s is frame 18; a tick an hour late stops at the last
    // frame, 29, and only the tick after that rewinds to 0, stops and returns false.
    PreviewPlayback playback;
    playback.Reset(30);
    playback.SetFrameRate(0, t0);
    ASSERT_TRUE(playback.Play(t0));
    EXPECT_TRUE(playback.Tick(t0 + 500ms));
    EXPECT_EQ(playback.Index(), 9);
    EXPECT_TRUE(playback.Tick(t0 + 1s));
    EXPECT_EQ(playback.Index(), 18);
    EXPECT_TRUE(playback.Tick(t0 + 1h));
    EXPECT_EQ(playback.Index(), 29) << "never past the last frame";
    EXPECT_FALSE(playback.Tick(t0 + 1h + 55ms)) << "the last frame had its tick";
    EXPECT_EQ(playback.Index(), 0);
    EXPECT_EQ(playback.State(), PreviewPlayback::Mode::kStopped);

    // Play at the last frame starts again at 0; the slider's value is kept within the frames.
    playback.Seek(1000, t0);
    EXPECT_EQ(playback.Index(), 29);
    ASSERT_TRUE(playback.Play(t0));
    EXPECT_EQ(playback.Index(), 0);
    playback.Seek(-4, t0);
    EXPECT_EQ(playback.Index(), 0);
}

// One answer to the keep question with a CombineNoDel value, then whether the combine runs, the
// frames are deleted and the plan file is saved.
struct KeepCase {
    KeepQuestion::Answer answer;
    int combineNoDel;
    bool combine;
    bool deleteFrames;
    bool savePlan;
};

TEST(KeepQuestionTest, EachAnswerWithAndWithoutCombineNoDel)
{
    using A = KeepQuestion::Answer;
    // Without CombineNoDel, Yes keeps the frames and No deletes them, both saving the plan, and
    // Cancel does nothing; with 1, both answers keep the frames and skip the plan, and 2 acts as
    // 0.
    const KeepCase cases[] = {
        {A::kYes, 0, true, false, true},
        {A::kNo, 0, true, true, true},
        {A::kCancel, 0, false, false, false},
        {A::kYes, 1, true, false, false},
        {A::kNo, 1, true, false, false},  // the frames stay and the plan file is not written
        {A::kCancel, 1, false, false, false},
        {A::kNo, 2, true, true, true},     // only 1 switches deletion off
    };
    for (const KeepCase& c : cases) {
        const KeepQuestion::Outcome outcome = KeepQuestion::After(c.answer, c.combineNoDel);
        const auto row = testing::Message() << "answer " << static_cast<int>(c.answer) << ", CombineNoDel "
                                            << c.combineNoDel;
        EXPECT_EQ(outcome.combine, c.combine) << row;
        EXPECT_EQ(outcome.deleteFrames, c.deleteFrames) << row;
        EXPECT_EQ(outcome.savePlan, c.savePlan) << row;
    }
}

TEST(KeepQuestionTest, SizeTextAndTheQuestionNameTheRealFolder)
{
    // Sizes are megabytes of 2^20 bytes with two decimals up to exactly 1 GiB, then gigabytes of
    // 2^30, so 1.5 GiB reads 1.50GB while 1 GiB reads 1024.00MB.
    EXPECT_EQ(KeepQuestion::SizeText(0), "0.00MB");
    EXPECT_EQ(KeepQuestion::SizeText(3u << 20), "3.00MB");
    EXPECT_EQ(KeepQuestion::SizeText(1ull << 30), "1024.00MB") << "exactly 1 GB is not more than 1";
    EXPECT_EQ(KeepQuestion::SizeText((1ull << 30) + (1ull << 29)), "1.50GB");
    EXPECT_EQ(KeepQuestion::SizeText(5000ull << 30), "5000.00GB");

    const wxString text = KeepQuestion::Text("/home/ann/Films/Trip", 3u << 20);
    EXPECT_TRUE(text.StartsWith("The Video will be created. Do you wish to keep the individual image files?\n"));
    EXPECT_NE(text.Find("They are stored in the directory /home/ann/Films/Trip\n"), wxNOT_FOUND) << text;
    EXPECT_TRUE(text.EndsWith("They are currently using 3.00MB of hard disk space.")) << text;
    EXPECT_EQ(text.Find("C:\\"), wxNOT_FOUND);
}

// Waits until the loader has made the wanted pictures; the limit only guards a hang.
class LoaderWatch {
public:
    // Returns the callback the loader calls once for each finished picture, failed ones included:
    // four wishes, one of them damaged and one with no path, still reach four.
    std::function<void()> Ready()
    {
        // The callback holds the watch's this pointer, so the watch must outlive the loader; the
        // tests declare it first so it is destroyed last.
        return [this] {
            std::lock_guard<std::mutex> hold(m_lock);
            ++m_made;
            m_changed.notify_all();
        };
    }
    // Gives false after 60 s without enough pictures, so the ASSERT fails instead of hanging.
    bool WaitFor(int made)
    {
        std::unique_lock<std::mutex> hold(m_lock);
        return m_changed.wait_for(hold, 60s, [&] { return m_made >= made; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_made = 0;
};

// One format entry: its list position, the format, its label, whether splitting into parts
// applies, and the two texts the page shows.
struct FormatCase {
    int selection;
    MovieFormat format;
    const char* label;
    bool split;
    const char* progress;
    const char* noMovie;
};

TEST(MovieChoicesTest, EachFormatEntryWithWhatGoesWithIt)
{
    const FormatCase cases[] = {
        {0, MovieFormat::kAvi, "AVI", true, "Combining to a avi file", "AVI file does not exist!!"},
        {1, MovieFormat::kMp4, "MP4 (H.264)", false, "Combining to an MP4 file", "MP4 file does not exist!!"},
        {2, MovieFormat::kMkv, "MKV (FFV1, lossless)", false, "Combining to an MKV file", "MKV file does not exist!!"},
    };
    // Each entry maps to its format and back to the same position, so the list order and the enum
    // cannot drift apart; only AVI allows splitting.
    for (const FormatCase& c : cases) {
        EXPECT_EQ(MovieChoices::FormatOfSelection(c.selection), c.format) << c.label;
        EXPECT_EQ(MovieChoices::FormatSelection(c.format), c.selection) << c.label;
        EXPECT_STREQ(MovieChoices::FormatLabel(c.format), c.label);
        EXPECT_EQ(MovieChoices::SplitApplies(c.format), c.split) << c.label;
        EXPECT_STREQ(MovieChoices::ProgressText(c.format), c.progress);
        EXPECT_STREQ(MovieChoices::NoMovieText(c.format), c.noMovie);
    }
    // No entry chosen (or one a later version added): the AVI the page starts with.
    for (int selection : {-1, MovieChoices::kFormatCount})
        EXPECT_EQ(MovieChoices::FormatOfSelection(selection), MovieFormat::kAvi) << selection;
}

TEST(MovieChoicesTest, OutputSizeEntries)
{
    struct SizeCase {
        int selection;
        const char* label;
        wxSize size;
    };
    const SizeCase cases[] = {{0, "1080p", wxSize(1920, 1080)}, {1, "720p", wxSize(1280, 720)},
                              {2, "Original", wxSize(0, 0)}};
    // The count check makes any added size entry fail until it gets a row here.
    ASSERT_EQ(std::size(cases), static_cast<size_t>(MovieChoices::kSizeCount));
    for (const SizeCase& c : cases) {
        EXPECT_STREQ(MovieChoices::SizeLabel(c.selection), c.label);
        EXPECT_EQ(MovieChoices::OutputSize(c.selection), c.size) << c.label;
    }
    // Original is the 0 x 0 size, which CombineJob::IsOriginalSize accepts.
    EXPECT_TRUE(CombineJob::IsOriginalSize(MovieChoices::OutputSize(2).x, MovieChoices::OutputSize(2).y));
}

TEST(MovieChoicesTest, FilmSpeedAndMovieRateEntries)
{
    using Rate = FilmSpeed::Rate;
    const struct {
        const char* label;
        Rate rate;
    } rates[] = {{"16 Frames/Sec.", Rate::k16}, {"16 2/3 Frames/Sec.", Rate::k16Two3},
                 {"18 Frames/Sec.", Rate::k18}, {"24 Frames/Sec.", Rate::k24}};
    // Rates and conversions both map each way, and the count checks make an added entry fail until
    // it is listed.
    ASSERT_EQ(std::size(rates), static_cast<size_t>(MovieChoices::kRateCount));
    for (int i = 0; i < MovieChoices::kRateCount; ++i) {
        EXPECT_STREQ(MovieChoices::RateLabel(i), rates[i].label);
        EXPECT_EQ(MovieChoices::RateOfSelection(i), rates[i].rate) << rates[i].label;
        EXPECT_EQ(MovieChoices::RateSelection(rates[i].rate), i) << rates[i].label;
    }
    using Conversion = FilmSpeed::Conversion;
    const struct {
        const char* label;
        Conversion conversion;
    } conversions[] = {{"Play at the film's speed", Conversion::kNone}, {"Convert to 25", Conversion::k25},
                       {"Convert to 30", Conversion::k30}};
    ASSERT_EQ(std::size(conversions), static_cast<size_t>(MovieChoices::kConversionCount));
    for (int i = 0; i < MovieChoices::kConversionCount; ++i) {
        EXPECT_STREQ(MovieChoices::ConversionLabel(i), conversions[i].label);
        EXPECT_EQ(MovieChoices::ConversionOfSelection(i), conversions[i].conversion) << conversions[i].label;
        EXPECT_EQ(MovieChoices::ConversionSelection(conversions[i].conversion), i) << conversions[i].label;
    }
    // Nothing chosen: 18 at the film's speed, what the page starts with.
    EXPECT_EQ(MovieChoices::RateOfSelection(-1), Rate::k18);
    EXPECT_EQ(MovieChoices::ConversionOfSelection(-1), Conversion::kNone);
}

// Regular 8's speeds: the preview plays and times them exactly.
TEST(PreviewPlaybackTest, RegularEightSpeedsPlayAndTimeExactly)
{
    // At 50/3 frames per second, the period is 1000 x 3 / 50 = 60 ms; the 1000 frames after the
    // first last 60 s, index 500 sits at 30 s, and playing 3 s moves 50 frames to 550.
    PreviewPlayback playback;
    playback.Reset(1001);
    playback.SetRate(FilmSpeed(FilmSpeed::Rate::k16Two3).Film(), t0);
    EXPECT_EQ(playback.TimerMs(), 60);
    EXPECT_EQ(playback.TotalText(), "00:01:00");  // 1000 frames after the first at 50/3
    playback.Seek(500, t0);
    EXPECT_EQ(playback.CurrentText(), "00:00:30");
    ASSERT_TRUE(playback.Play(t0));
    EXPECT_TRUE(playback.Tick(t0 + 3s));
    EXPECT_EQ(playback.Index(), 550);
    // Changing the rate to 16 starts a new clock at 550, so two more seconds add 32 frames to
    // reach 582; the period is 62.5 ms, cut down to 62.
    playback.SetRate(FilmSpeed(FilmSpeed::Rate::k16).Film(), t0 + 3s);
    EXPECT_EQ(playback.TimerMs(), 62);
    EXPECT_TRUE(playback.Tick(t0 + 5s));
    EXPECT_EQ(playback.Index(), 582);
    EXPECT_EQ(playback.TotalText(), "00:01:02");  // 62.5 s at 16
}

TEST(MovieChoicesTest, SeeYourMovieOpensTheChosenFormatsMovie)
{
    struct ShowCase {
        MovieFormat format;
        std::vector<std::string> files;  // movie files in the plan folder
        const char* shown;               // "" nothing, "folder", or the file's name
    };
    // A single file with the chosen format's extension is shown, and numbered AVI parts show the
    // plan folder; another format's file or an unfinished .tmp shows nothing, as does a job with
    // no plan.
    const ShowCase cases[] = {
        {MovieFormat::kAvi, {"reel.avi"}, "reel.avi"},
        {MovieFormat::kAvi, {"reel00.avi", "reel01.avi"}, "folder"},  // split into parts
        {MovieFormat::kAvi, {"reel.mp4"}, ""},
        {MovieFormat::kMp4, {"reel.mp4", "reel.avi"}, "reel.mp4"},
        {MovieFormat::kMp4, {"reel00.avi", "reel.mkv"}, ""},
        {MovieFormat::kMkv, {"reel.mkv"}, "reel.mkv"},
        {MovieFormat::kMkv, {"reel.mkv.tmp"}, ""},  // a combine that did not finish
    };
    for (const ShowCase& c : cases) {
        PlanOnDisk plan;
        CombineJob job = plan.Job(1);
        job.format = c.format;
        for (const std::string& file : c.files)
            std::ofstream(plan.Folder() + "/" + file) << "movie";
        const std::string shown = c.shown;
        const wxString expected = shown.empty()        ? wxString()
                                  : shown == "folder" ? job.planFolder
                                                      : wxString::FromUTF8(plan.Folder() + "/" + shown);
        EXPECT_EQ(MovieChoices::MovieToShow(job), expected) << MovieFormatWord(c.format) << " " << c.shown;
    }
    CombineJob noPlan;
    EXPECT_TRUE(MovieChoices::MovieToShow(noPlan).empty());
}

TEST(PreviewLoaderTest, FitsFramesAndMarksMissingOrDamagedOnesBlack)
{
    PlanOnDisk plan;
    const wxString wide = wxString::FromUTF8(plan.AddFrame(0, 160, 120));
    const wxString tall = wxString::FromUTF8(plan.AddFrame(1, 60, 120));
    const wxString garbage = wxString::FromUTF8(plan.AddRawFrame(2, "not a picture at all"));
    LoaderWatch watch;
    PreviewLoader loader(watch.Ready());
    // Frames are fitted inside the area, keeping their shape, and centred: 160 x 120 scales by
    // 100/160 to 100 x 75 at y = (100 - 75) / 2 = 12, and 60 x 120 scales to 50 x 100 at x = 25.
    const wxSize area(100, 100);
    loader.Want({{0, wide}, {1, tall}, {2, garbage}, {3, wxString()}}, area);
    ASSERT_TRUE(watch.WaitFor(4));

    PreviewLoader::Picture picture;
    ASSERT_TRUE(loader.Find(0, area, picture));
    EXPECT_EQ(picture.place, wxRect(0, 12, 100, 75));
    ASSERT_TRUE(picture.image);
    EXPECT_EQ(picture.image->width, 100);
    EXPECT_EQ(picture.image->channels, 3);
    ASSERT_TRUE(loader.Find(1, area, picture));
    EXPECT_EQ(picture.place, wxRect(25, 0, 50, 100));
    // A damaged file and an empty path still give a Find hit, but with no image, so the page draws
    // black instead of waiting.
    for (int n : {2, 3}) {
        ASSERT_TRUE(loader.Find(n, area, picture)) << n;
        EXPECT_FALSE(picture.image) << "frame " << n << " is drawn black";
    }
    // Pictures are matched by area too, so one made for 100 x 100 is not offered for 200 x 100.
    EXPECT_FALSE(loader.Find(0, wxSize(200, 100), picture)) << "made for another area";

    // A new frame list forgets the pictures of the old one.
    loader.Clear();
    EXPECT_FALSE(loader.Find(0, area, picture));
    loader.Want({{0, tall}}, area);
    // The count adds up over the whole test, so 5 means the one new picture after the first four.
    ASSERT_TRUE(watch.WaitFor(5));
    ASSERT_TRUE(loader.Find(0, area, picture));
    EXPECT_EQ(picture.place, wxRect(25, 0, 50, 100));
}

TEST(PreviewLoaderTest, KeepsOnlyTheNewestPicturesAndStopsCleanly)
{
    PlanOnDisk plan;
    std::vector<PreviewLoader::Wish> wishes;
    // kKeep + 4 pictures make the loader drop the oldest: frame 0 is gone, while the last frame is
    // still found.
    const int count = static_cast<int>(PreviewLoader::kKeep) + 4;
    for (int n = 0; n < count; ++n)
        wishes.emplace_back(n, wxString::FromUTF8(plan.AddFrame(n, 32, 24)));
    LoaderWatch watch;
    PreviewLoader loader(watch.Ready());
    loader.Want(wishes, wxSize(64, 48));
    ASSERT_TRUE(watch.WaitFor(count));
    PreviewLoader::Picture picture;
    EXPECT_FALSE(loader.Find(0, wxSize(64, 48), picture));
    EXPECT_TRUE(loader.Find(count - 1, wxSize(64, 48), picture));
    // Wishes still open when it stops are dropped; nothing waits on them.
    loader.Want(wishes, wxSize(10, 10));
    loader.Stop();
    // Checks that a stopped loader takes a new list without blocking.
    loader.Want(wishes, wxSize(12, 12));
}
}
