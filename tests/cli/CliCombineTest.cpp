/*
 * Runs kadrix-cli combine as a child process over frame folders built by PlanOnDisk, then checks
 * its exit code, the movie paths it prints, its error messages, the movies written and what it
 * saves back into plan.ini. Each test adds numbered JPEG frames, writes a plan file, runs Combine
 * and probes the result with IsReadableMovie or IsPlayableMovie. Across the tests, 0 means
 * success, 1 a failure of the plan, the frames or the file system, and 2 a usage mistake.
 */
#include "MovieProbe.h"
#include "RunProgram.h"
#include "PlanOnDisk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {
// The executable under test, found through the KADRIX_BUILD_DIR macro set at build time.
const std::string kCli = std::string(KADRIX_BUILD_DIR) + "/kadrix-cli";

class CliCombineTest : public ::testing::Test {
protected:
    // Writes the smallest plan these tests need, named "reel" with FrameRate=0. FrameCounter need
    // not match the frames on disk, and some tests rely on that.
    std::string WritePlan(int frameCounter, int dirCounter)
    {
        const std::string path = plan.Folder() + "/plan.ini";
        std::ofstream(path) << "PlanName=reel\nFrameRate=0\nFrameCounter=" << frameCounter
                            << "\nDirCounter=" << dirCounter << "\n";
        return path;
    }

    ProgramResult Combine(std::vector<std::string> args)
    {
        // The program path and subcommand go first so the child sees them as argv[0] and argv[1].
        args.insert(args.begin(), {kCli, "combine"});
        return RunProgram(args);
    }

    // Splits output on newlines. A trailing newline leaves no empty last element, so expectations
    // list exactly the printed paths.
    static std::vector<std::string> Lines(const std::string& text)
    {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // gtest builds a fresh fixture for each TEST_F, so each test gets its own plan folder.
    PlanOnDisk plan;
};
}

TEST_F(CliCombineTest, PrintsEveryPartWrittenAndDeletesFramesWhenAsked)
{
    for (int n = 0; n < 3; ++n)
        plan.AddFrame(n, 64, 48);
    const std::string planFile = WritePlan(3, 1);
    // With --split 1, the three frames come out as three parts of one frame each, suffixed 00 to
    // 02, each 1280x720 at 24 fps.
    const ProgramResult run =
        Combine({planFile, "--fps", "24", "--size", "720p", "--split", "1", "--delete-frames"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> expected = {plan.MoviePath("00"), plan.MoviePath("01"), plan.MoviePath("02")};
    ASSERT_EQ(Lines(run.out), expected);
    for (const std::string& movie : expected)
        EXPECT_TRUE(IsReadableMovie(movie, 1280, 720, 24, 1));
    // --delete-frames removes the whole first frame folder, not just its files.
    EXPECT_FALSE(fs::exists(plan.Folder() + "/ImageData000"));
    std::ifstream saved(planFile);
    const std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    // The plan is saved back with its counter reset to 0 and FrameRate changed from 0 to 1.
    EXPECT_NE(text.find("FrameCounter=0"), std::string::npos) << text;
    EXPECT_NE(text.find("FrameRate=1"), std::string::npos) << text;
}

TEST_F(CliCombineTest, KeepsFramesAndWritesOneFullHdFileByDefault)
{
    for (int n = 0; n < 2; ++n)
        plan.AddFrame(n, 64, 48);
    const ProgramResult run = Combine({WritePlan(2, 1), "--split", "none"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Lines(run.out), std::vector<std::string>{plan.MoviePath()});
    // With no options the movie is 1920x1080 at 18 fps, and the frames stay on disk.
    EXPECT_TRUE(IsReadableMovie(plan.MoviePath(), 1920, 1080, 18, 2));
    EXPECT_TRUE(fs::exists(plan.FramePath(0)));
}

TEST_F(CliCombineTest, FailuresExitNonZeroAndClaimNoMovie)
{
    // FrameCounter 0: nothing to combine.
    const ProgramResult empty = Combine({WritePlan(0, 0)});
    EXPECT_NE(empty.exitCode, 0);
    EXPECT_TRUE(empty.out.empty());

    plan.AddFrame(0, 64, 48);
    // A directory already sits at the movie's path, so the movie file cannot be created there.
    fs::create_directory(plan.MoviePath());  // the movie cannot be created
    const ProgramResult blocked = Combine({WritePlan(1, 1), "--size", "720p"});
    EXPECT_NE(blocked.exitCode, 0);
    EXPECT_TRUE(blocked.out.empty());
    EXPECT_NE(blocked.err.find("Combine failed!"), std::string::npos) << blocked.err;

    // A plan file that does not exist is a failure (1), not a usage mistake.
    EXPECT_EQ(Combine({plan.Folder() + "/missing.ini"}).exitCode, 1);
    // Usage mistakes give 2: no arguments, an unsupported rate or size, a split of zero or below,
    // an option without its value, or two plan files.
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {}, {"plan.ini", "--fps", "25"}, {"plan.ini", "--size", "4k"}, {"plan.ini", "--split", "0"},
             {"plan.ini", "--split", "-5"}, {"plan.ini", "--fps"}, {"a.ini", "b.ini"}})
        EXPECT_EQ(Combine(bad).exitCode, 2) << (bad.empty() ? "" : bad.back());
}

// Frames 0, 1 and 3 are good, frame 4 is damaged and frame 2 is missing. Positions 0 to 4 account
// for five frames, so a plan counting 100 has 95 more than the disk. The movie holds the three
// good frames.
TEST_F(CliCombineTest, DeletingFramesKeepsEveryFrameNotInTheMovieAndSaysWhatWasMissing)
{
    for (int n : {0, 1, 3})
        plan.AddFrame(n, 64, 48);
    const std::vector<uint8_t> good = ReadFileBytes(plan.FramePath(0));
    // Only the first half of a good JPEG's bytes is written, so frame 4 cannot be decoded.
    plan.AddRawFrame(4, std::string(good.begin(), good.begin() + static_cast<long>(good.size() / 2)));  // damaged
    // frame 2 is missing; the plan counts 100 frames.
    const ProgramResult run = Combine({WritePlan(100, 1), "--size", "720p", "--delete-frames"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(IsReadableMovie(plan.MoviePath(), 1280, 720, 18, 3));
    for (const char* said : {"1 frame files are missing", "1 frame files are damaged or unreadable",
                             "the plan counts 95 more frames than are on disk",
                             "1 frame files are not in the movie and were kept"})
        EXPECT_NE(run.err.find(said), std::string::npos) << said << "\n" << run.err;
    // Only frames that went into the movie are deleted; the damaged frame 4 stays.
    for (int n : {0, 1, 3})
        EXPECT_FALSE(fs::exists(plan.FramePath(n))) << n;
    EXPECT_TRUE(fs::exists(plan.FramePath(4)));
}

TEST_F(CliCombineTest, APlanFileWithoutItsNameIsRefusedWhenTheFramesCarryAnother)
{
    // The plan folder is not named "reel": the name cannot be recovered from it.
    plan.AddFrame(0, 64, 48);
    const std::string planFile = plan.Folder() + "/plan.ini";
    // The plan file has no PlanName key, so the name has to come from somewhere else.
    std::ofstream(planFile) << "garbage\n";
    const ProgramResult run = Combine({planFile, "--delete-frames"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("no plan name"), std::string::npos) << run.err;
    // The refusal happens before any frame is touched, even with --delete-frames.
    EXPECT_TRUE(fs::exists(plan.FramePath(0)));
}

TEST_F(CliCombineTest, FormatAndSizeChoicesWriteThatMovieAndThePlanKeepsTheFormat)
{
    struct Case {
        const char* name;
        std::string planKey;  // a line added to the plan file
        std::vector<std::string> options;
        const char* extension;
        ExpectedMovie expected;
        const char* savedKey;  // in the plan file afterwards; empty: no key
    };
    // Each case writes a fresh plan, optionally adds planKey, runs combine with its options and
    // checks the movie's extension and properties, then which keys the plan file holds afterwards.
    const std::vector<Case> cases = {
        {"mp4 at the frames' size", "", {"--format", "mp4", "--size", "original"}, ".mp4",
         {"h264", 40, 30, 18, 3, "yuv420p", "reel"}, "MovieFormat=mp4"},
        {"mkv at 720p and 24 fps", "", {"--format", "mkv", "--size", "720p", "--fps", "24"}, ".mkv",
         {"ffv1", 1280, 720, 24, 3, "bgr0", "reel"}, "MovieFormat=mkv"},
        {"the plan's own format", "MovieFormat=mkv\n", {"--size", "original"}, ".mkv",
         {"ffv1", 41, 31, 18, 3, "bgr0", "reel"}, "MovieFormat=mkv"},
        {"back to avi", "MovieFormat=mp4\n", {"--format", "avi", "--size", "original"}, ".avi",
         {"mjpeg", 41, 31, 18, 3, "", ""}, ""},
        // Three frames of 16 2/3 last 0.18 s: five frames at 25.
        {"regular 8 converted to 25", "", {"--format", "mp4", "--size", "original", "--fps", "16.67", "--convert", "25"},
         ".mp4", {"h264", 40, 30, 25, 5, "yuv420p", "reel"}, "MovieFormat=mp4\nFilmSpeed=16.67\nConvertTo=25"},
        {"the plan's own speed, in an avi", "FilmSpeed=16.67\n", {"--size", "original"}, ".avi",
         {"mjpeg", 41, 31, 50, 3, "", "", 3}, "FilmSpeed=16.67"},
        {"back to the film's speed", "FilmSpeed=16\nConvertTo=30\n", {"--size", "original", "--fps", "18", "--convert", "none"},
         ".avi", {"mjpeg", 41, 31, 18, 3, "", ""}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlanOnDisk film;
        for (int n = 0; n < 3; ++n)
            film.AddFrame(n, 41, 31, static_cast<uint8_t>(60 * n), 90, 200);
        const std::string planFile = film.Folder() + "/plan.ini";
        // planKey comes after the base keys, as if an earlier run had saved it.
        std::ofstream(planFile) << "PlanName=reel\nFrameRate=0\nFrameCounter=3\nDirCounter=1\n" << c.planKey;
        std::vector<std::string> args = {planFile};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ProgramResult run = Combine(args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // The movie is named after the plan name "reel" with the case's extension, inside the plan
        // folder.
        const std::string movie = film.MoviePath("", c.extension);
        EXPECT_EQ(Lines(run.out), std::vector<std::string>{movie});
        EXPECT_TRUE(IsPlayableMovie(movie, c.expected));
        const std::vector<uint8_t> saved = ReadFileBytes(planFile);
        const std::string text(saved.begin(), saved.end());
        // An empty savedKey skips this check. The loop below then requires that none of the three
        // keys is present.
        if (*c.savedKey) {
            EXPECT_NE(text.find(std::string(c.savedKey) + "\n"), std::string::npos) << text;
        }
        // Keys of choices not made are never written, so older readers see the plan as before.
        for (const char* key : {"MovieFormat", "FilmSpeed", "ConvertTo"}) {
            // A key is forbidden unless savedKey names it. In "back to avi", the plan's
            // MovieFormat=mp4 must be gone afterwards.
            if (std::string(c.savedKey).find(key) == std::string::npos) {
                EXPECT_EQ(text.find(key), std::string::npos) << key << " in " << text;
            }
        }
    }
    // Values are matched exactly, with no case folding and no near matches: "MP4", "Original" and
    // 16.6 are refused as well as unknown formats and rates.
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"plan.ini", "--format", "mov"}, {"plan.ini", "--format", "MP4"}, {"plan.ini", "--format"},
             {"plan.ini", "--size", "Original"}, {"plan.ini", "--fps", "25"}, {"plan.ini", "--fps", "16.6"},
             {"plan.ini", "--convert", "24"}, {"plan.ini", "--convert"}})
        EXPECT_EQ(Combine(bad).exitCode, 2) << bad[1] << " " << bad.back();
}

// A write fails midway, as on a full disk: the file-size limit makes every write past it
// fail with EFBIG in the child alone.
TEST_F(CliCombineTest, DiskFillingDuringTheEncodeFailsClearly)
{
    for (int n = 0; n < 16; ++n)
        plan.AddFrame(n, 64, 48, static_cast<uint8_t>(15 * n), 90, 200);
    const std::string planFile = WritePlan(16, 1);
    // bash sets the file-size limit (ulimit -f counts 1024-byte blocks in bash) and ignores
    // SIGXFSZ, so over-limit writes return an error instead of killing the process. It then execs
    // the CLI, with $0 bound to kCli and $@ to the remaining arguments.
    const auto combineWithin = [&](const char* format, uintmax_t kilobytes) {
        return RunProgram({"bash", "-c", "ulimit -f " + std::to_string(kilobytes) + "; trap '' XFSZ; exec \"$0\" \"$@\"",
                           kCli, "combine", planFile, "--format", format, "--size", "720p"});
    };
    for (const char* format : {"mkv", "mp4"}) {
        SCOPED_TRACE(format);
        const std::string movie = plan.MoviePath("", std::string(".") + format);
        // A first, unlimited run measures the full movie size. The movie is then deleted, so the
        // limited run starts with no file in the way.
        ASSERT_EQ(Combine({planFile, "--format", format, "--size", "720p"}).exitCode, 0);
        const uintmax_t whole = fs::file_size(movie);
        fs::remove(movie);

        // The limit is half the full size in KiB; a 400000-byte movie gives 400000 / 2 / 1024 =
        // 195.
        const ProgramResult run = combineWithin(format, whole / 2 / 1024);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_NE(run.err.find("Combine failed! writing " + movie + " failed"), std::string::npos) << run.err;
        EXPECT_TRUE(fs::exists(plan.FramePath(15)));
        // The encoder's .tmp file must not be left behind after the failed write.
        EXPECT_FALSE(fs::exists(movie + ".tmp"));
        if (std::string(format) == "mp4") {
            // Without its index at the end an MP4 cannot be played: nothing is claimed.
            EXPECT_TRUE(run.out.empty()) << run.out;
            EXPECT_FALSE(fs::exists(movie));
            continue;
        }
        // The Matroska file is kept up to its last complete frame, and says how many.
        EXPECT_EQ(Lines(run.out), std::vector<std::string>{movie});
        const size_t at = run.err.find("keeps the first ");
        ASSERT_NE(at, std::string::npos) << run.err;
        // The count begins right after the 16 characters of "keeps the first ", and atol stops at
        // the first non-digit.
        const long kept = std::atol(run.err.c_str() + at + 16);
        EXPECT_GT(kept, 0);
        EXPECT_LT(kept, 16);
        // The cut Matroska file must still play, holding exactly the number of frames the message
        // reported.
        EXPECT_TRUE(IsPlayableMovie(movie, {"ffv1", 1280, 720, 18, kept, "bgr0", ""}));
    }
}

// A reel combined with its frames deleted, then a second reel captured into the plan:
// the second movie never takes the first one's place.
TEST_F(CliCombineTest, ASecondReelNeverReplacesTheFirstReelsMovie)
{
    for (int n = 0; n < 3; ++n)
        plan.AddFrame(n, 64, 48);
    const std::string planFile = WritePlan(3, 1);
    // Deleting the frames frees the frame numbers, so the second reel's frames below reuse 0 and
    // 1.
    ASSERT_EQ(Combine({planFile, "--size", "720p", "--delete-frames"}).exitCode, 0);
    ASSERT_FALSE(fs::exists(plan.FramePath(0)));
    for (int n = 0; n < 2; ++n)
        plan.AddFrame(n, 64, 48, 30, 200, 90);
    const ProgramResult second = Combine({planFile, "--size", "720p"});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    // The second movie gets a " (2)" suffix, and the message says the first movie is kept.
    const std::string next = plan.MoviePath(" (2)");
    EXPECT_EQ(Lines(second.out), std::vector<std::string>{next});
    EXPECT_NE(second.err.find(plan.MoviePath() + " is kept"), std::string::npos) << second.err;
    EXPECT_TRUE(IsReadableMovie(plan.MoviePath(), 1280, 720, 18, 3));
    EXPECT_TRUE(IsReadableMovie(next, 1280, 720, 18, 2));
}

// Only a plan's own file is taken, and left as it was when it is not one.
TEST_F(CliCombineTest, AFileThatIsNotAPlanFileIsRefusedAndLeftUntouched)
{
    plan.AddFrame(0, 64, 48);
    // A real plan.ini sits beside both candidates, so the refusal below cannot come from a missing
    // plan.
    WritePlan(1, 1);
    const std::string notes = plan.Folder() + "/notes.txt";
    const std::string text = "PlanName=reel\nFrameCounter=1\nDirCounter=1\nmy notes\n";
    std::ofstream(notes) << text;
    // A directory named plan.ini is the second candidate.
    fs::create_directories(plan.Folder() + "/sub/plan.ini");
    for (const std::string& bad : {notes, plan.Folder() + "/sub/plan.ini"}) {
        const ProgramResult run = Combine({bad});
        EXPECT_EQ(run.exitCode, 1) << bad;
        EXPECT_NE(run.err.find("not a plan file"), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty());
    }
    std::ifstream in(notes);
    // notes.txt must be byte-for-byte unchanged after both refused runs.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
    EXPECT_FALSE(fs::exists(plan.MoviePath()));
}

// "plan.ini" from inside the plan folder, and other spellings of the same file.
TEST_F(CliCombineTest, APlanFileNamedRelativeToTheWorkingFolderIsFound)
{
    plan.AddFrame(0, 64, 48);
    WritePlan(1, 1);
    fs::create_directories(plan.Folder() + "/sub");
    for (const char* relative : {"plan.ini", "./plan.ini", "sub/../plan.ini"}) {
        // Each spelling must create the movie anew, so the previous run's movie is removed first.
        fs::remove(plan.MoviePath());
        // bash changes into $0, the plan folder, then execs the CLI with the relative plan path.
        const ProgramResult run = RunProgram({"bash", "-c", "cd \"$0\" && exec \"$@\"", plan.Folder(), kCli,
                                              "combine", relative, "--size", "720p"});
        EXPECT_EQ(run.exitCode, 0) << relative << "\n" << run.err;
        EXPECT_TRUE(IsReadableMovie(plan.MoviePath(), 1280, 720, 18, 1)) << relative;
    }
}

// A folder named like one of FFmpeg's protocols: the movie goes into it, nothing to
// standard output but its name.
TEST_F(CliCombineTest, PlanFoldersNamedLikeProtocolsHoldTheirMovies)
{
    for (const char* sub : {"pipe:1", "x:y"}) {
        const fs::path folder = fs::path(plan.Folder()) / sub;
        // Each protocol-like subfolder gets its own plan and frame folder.
        fs::create_directories(folder / "ImageData000");
        // AddFrame returns the new frame's path, which is copied into the subfolder's frame folder
        // under the first frame name.
        fs::copy_file(plan.AddFrame(0, 64, 48), folder / "ImageData000" / "reel00000000.jpg",
                      fs::copy_options::overwrite_existing);
        std::ofstream(folder / "plan.ini") << "PlanName=reel\nFrameRate=0\nFrameCounter=1\nDirCounter=1\n";
        for (const char* format : {"mp4", "mkv"}) {
            const ProgramResult run = Combine({(folder / "plan.ini").string(), "--format", format, "--size", "720p"});
            const std::string movie = (folder / (std::string("reel.") + format)).string();
            EXPECT_EQ(run.exitCode, 0) << sub << format << "\n" << run.err;
            // Standard output must hold only the movie's path; with "pipe:1", any movie bytes sent
            // there would show up here.
            EXPECT_EQ(Lines(run.out), std::vector<std::string>{movie});
            EXPECT_TRUE(fs::exists(movie)) << movie;
        }
    }
}

// Failures of the file system are not usage errors: they exit with 1, never 2.
TEST_F(CliCombineTest, FileSystemFailuresExitWithOne)
{
    plan.AddFrame(0, 64, 48);
    const std::string planFile = WritePlan(1, 1);
    struct Case {
        const char* name;
        std::vector<std::string> argv;
        const char* said;
    } cases[] = {
        {"no such folder", {kCli, "combine", "/nonexistent/folder/plan.ini"}, "Load plan failed!"},
        {"a folder for the plan file", {kCli, "combine", plan.Folder() + "/ImageData000"}, "not a plan file"},
        {"the working folder is gone",
         {"bash", "-c", "mkdir \"$0\" && cd \"$0\" && rmdir \"$0\" && exec \"$@\"", plan.Folder() + "/gone", kCli,
          "combine", "plan.ini"},
         "the working folder cannot be read"},
        {"the movie cannot be created",
         {"bash", "-c", "mkdir \"$0\" && exec \"$@\"", plan.MoviePath(), kCli, "combine", planFile},
         "Combine failed!"},
    };
    for (const Case& c : cases) {
        const ProgramResult run = RunProgram(c.argv);
        EXPECT_EQ(run.exitCode, 1) << c.name << "\n" << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << c.name << "\n" << run.err;
        EXPECT_TRUE(run.out.empty()) << c.name;
    }
}
