// Whole capture runs through kadrix-cli on the virtual digitizer: the library, the frame
// intake, the search, the worker and the plan file, all real.
#include "CliProcess.h"
#include "MovieProbe.h"
#include "RunProgram.h"
#include "TempDir.h"
#include "plan/PlanLock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

namespace fs = std::filesystem;

namespace {
// Time limit handed to Finish and WaitForLine for every child run in this file; each scenario asks
// for rate=fast.
constexpr auto kRunLimit = std::chrono::seconds(300);

// The number of a frame file named "reel" + eight digits + ".jpg"; nothing for other names.
std::optional<int> ReelFrameNumber(const std::string& leaf)
{
    // Only names of exactly 4 + 8 + 4 = 16 characters pass: "reel00000042.jpg" gives 42, while
    // "reel0000042.jpg" fails the length test and longer numbers such as "reel2147483645.jpg" are
    // never matched.
    const std::string prefix = "reel", suffix = ".jpg";
    if (leaf.size() != prefix.size() + 8 + suffix.size() || leaf.rfind(prefix, 0) != 0 ||
        leaf.compare(prefix.size() + 8, suffix.size(), suffix) != 0)
        return std::nullopt;
    const std::string digits = leaf.substr(prefix.size(), 8);
    // Each character is passed to isdigit as unsigned char, so a byte above 127 cannot reach it as
    // a negative value.
    if (!std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); }))
        return std::nullopt;
    // Eight decimal digits are at most 99999999, which fits an int, so stoi cannot throw here.
    return std::stoi(digits);
}

// Each test gets a fresh work folder (scenario and plan) and a fresh config folder (the program's
// data files). Run keeps the printed lines, the "frames" counter and the "reason" of the latest
// run in the fields below, so checks read whichever run came last.
class HeadlessCaptureTest : public testing::Test {
protected:
    std::string Scenario(const std::string& faults, int frames = 12, const std::string& device = "")
    {
        const std::string path = work.File("scenario.ini");
        // Every call rewrites the same scenario.ini. The device text lands under [device] after
        // kind=6 and the fault lines under [faults]; for example
        // Scenario("jam_at=4\njam_stills=12", 60) gives a 60-frame film with those two fault keys.
        std::ofstream(path) << "[device]\nkind=6\n" << device << "\n[film]\nframes=" << frames << "\nloaded=1\n[timing]\nrate=fast\n"
                            << "[faults]\n"
                            << faults << "\n";
        return path;
    }
    // The plan name comes from this folder's last part; later tests expect "PlanName=reel" in
    // plan.ini.
    std::string PlanFolder() const { return work.File("films/reel"); }
    // The full, position and stuck logs are read from here, under the config folder given to the
    // child.
    std::string DataFile(const std::string& name) const { return config.File("ZUN/Kadrix/" + name); }
    std::string PlanFile() const { return PlanFolder() + "/plan.ini"; }
    // The value of the last "key<TAB>value" line of the last run.
    std::string Printed(const std::string& key) const
    {
        // Every line is checked and each match overwrites value, so a key printed twice yields its
        // last value and a missing key yields "". Because the tab is part of the prefix, "frame"
        // cannot match a "frames" line.
        std::string value;
        for (const std::string& line : lines) {
            if (line.rfind(key + "\t", 0) == 0)
                value = line.substr(key.size() + 1);
        }
        return value;
    }
    // Runs the binary directly with this process's environment unchanged and no private data
    // folder.
    static ProgramResult Cli(std::vector<std::string> args)
    {
        args.insert(args.begin(), std::string(KADRIX_BUILD_DIR) + "/kadrix-cli");
        return RunProgram(args);
    }
    // kadrix-cli with this test's own data folder, its standard error kept.
    ProgramResult CliWithData(std::vector<std::string> args) const
    {
        // Runs through env, which unsets LENSCORE_VIRTUAL_DIGITIZER and points XDG_CONFIG_HOME at
        // the config folder, so the data files land in this test's folder.
        args.insert(args.begin(), {"env", "-u", "LENSCORE_VIRTUAL_DIGITIZER", "XDG_CONFIG_HOME=" + config.Text(),
                                   std::string(KADRIX_BUILD_DIR) + "/kadrix-cli"});
        return RunProgram(args);
    }

    // The started check is an EXPECT, so Finish still runs after a failed start. atoi turns a
    // missing "frames" value into 0.
    int Run(const std::string& scenario, std::vector<std::string> extra = {})
    {
        std::vector<std::string> args = {"capture", "--plan", PlanFolder(), "--virtual-digitizer=" + scenario};
        args.insert(args.end(), extra.begin(), extra.end());
        CliProcess cli(args, config.Path());
        EXPECT_TRUE(cli.Started());
        const int code = cli.Finish(kRunLimit);
        lines = cli.Lines();
        counter = std::atoi(cli.Value("frames").c_str());
        reason = cli.Value("reason");
        return code;
    }

    // Every frame file of the plan by number; a number found twice fails the test.
    std::map<int, fs::path> FrameFiles() const
    {
        // A std::map keeps the numbers sorted, so rbegin() is the highest frame.
        // directory_iterator throws if the plan folder does not exist.
        std::map<int, fs::path> files;
        for (const auto& folder : fs::directory_iterator(PlanFolder())) {
            // Only folders directly in the plan folder whose names begin with "ImageData" are
            // searched, and only one level deep.
            if (!folder.is_directory() || folder.path().filename().string().rfind("ImageData", 0) != 0)
                continue;
            for (const auto& file : fs::directory_iterator(folder.path())) {
                const std::optional<int> number = ReelFrameNumber(file.path().filename().string());
                if (!number)
                    continue;
                // A number found in two ImageData folders counts as a failure; the map then keeps
                // the later path.
                EXPECT_EQ(0u, files.count(*number)) << "frame " << *number << " twice";
                files[*number] = file.path();
            }
        }
        return files;
    }

    // The counter printed, the counter in plan.ini and the files on disk agree: frames
    // 0 .. counter - 1, each once.
    void ExpectCounterMatchesFiles() const
    {
        // The file count equals counter and the highest number equals counter - 1. Since the
        // numbers are distinct and not negative, together this means exactly 0 .. counter - 1. For
        // example, counter 6 needs six files with the top one numbered 5.
        const std::map<int, fs::path> files = FrameFiles();
        EXPECT_EQ(static_cast<size_t>(counter), files.size());
        if (!files.empty()) {
            EXPECT_EQ(counter - 1, files.rbegin()->first);
        }
        const std::string plan = ReadWholeFile(PlanFolder() + "/plan.ini");
        // A plain substring search, so the line may appear anywhere in plan.ini.
        EXPECT_NE(std::string::npos, plan.find("FrameCounter=" + std::to_string(counter))) << plan;
    }

    TempDir work;
    TempDir config;
    std::vector<std::string> lines;
    // -1 until the first Run stores a counter.
    int counter = -1;
    std::string reason;
};

// Probe only reports the virtual digitizer's properties: the run must exit 0 and print these exact
// values.
TEST_F(HeadlessCaptureTest, ProbeListsTheVirtualDigitizer)
{
    CliProcess cli({"probe", "--virtual-digitizer=" + Scenario("")}, config.Path());
    ASSERT_EQ(0, cli.Finish(kRunLimit));
    EXPECT_EQ("2.003", cli.Value("firmware"));
    EXPECT_EQ("5400", cli.Value("dpi"));
    EXPECT_EQ("1.000", cli.Value("hole"));
    EXPECT_EQ("0", cli.Value("plus"));
    EXPECT_EQ("KX2861000001", cli.Value("serial"));
    bool listed = false;
    for (const std::string& line : cli.Lines())
        listed = listed || (line.find("\t6\tVirtual Film Digitizer\tSIM:USB#VID_2861&PID_0001") != std::string::npos &&
                            line.find("2176x1944") != std::string::npos);
    EXPECT_TRUE(listed);
}

TEST_F(HeadlessCaptureTest, ReelEndEndsNormallyWithEveryFrameSaved)
{
    // A six-frame film with no faults runs until the film ends, and that counts as a normal exit.
    EXPECT_EQ(0, Run(Scenario("", 6)));
    EXPECT_EQ("end of film", reason);
    EXPECT_EQ(6, counter);
    ExpectCounterMatchesFiles();
    // Frame n of the plan is film frame n: the switch into capture mode took no still of
    // the first frame at the preview size, where the search cannot find it.
    std::istringstream full(ReadWholeFile(DataFile("full.log")));
    std::string line;
    // Skips the header line; its exact start is checked further down.
    std::getline(full, line);
    int rows = 0;
    // Each row is read as a first token, the algorithm, the frame and the film frame; the getline
    // that follows drops the rest of the row. Row r must have frame r and film frame r.
    for (int algorithm = 0, frame = 0, film = 0; full >> line >> algorithm >> frame >> film; ++rows) {
        std::getline(full, line);
        EXPECT_EQ(rows, frame);
        EXPECT_EQ(rows, film);
        EXPECT_GT(algorithm, 0);
    }
    EXPECT_EQ(6, rows);
    EXPECT_EQ(0u, ReadWholeFile(DataFile("full.log")).find("Time      \tAlgorithm"));
    EXPECT_EQ(0u, ReadWholeFile(DataFile("position.log")).find("Time      \tPosition"));
}

TEST_F(HeadlessCaptureTest, FrameLimitEndsNormally)
{
    // The film has 100 frames, so only the --frames limit of 5 can end this run.
    EXPECT_EQ(0, Run(Scenario("", 100), {"--frames", "5"}));
    EXPECT_EQ("frame limit reached", reason);
    EXPECT_EQ(5, counter);
    ExpectCounterMatchesFiles();
}

TEST_F(HeadlessCaptureTest, JamStopsTheRunAndIsLogged)
{
    // Exit code 1 marks a run ended by a device fault; the jam keeps the run from reaching the
    // 60th frame.
    EXPECT_EQ(1, Run(Scenario("jam_at=4\njam_stills=12", 60)));
    EXPECT_EQ("The film is stuck!", reason);
    EXPECT_LT(counter, 60);
    ExpectCounterMatchesFiles();
    EXPECT_NE(std::string::npos, ReadWholeFile(DataFile("stuck.log")).find(" [ stuck! ] "));
}

TEST_F(HeadlessCaptureTest, LostAndOffPositionFramesKeepTheNumberingContinuous)
{
    // Faults that drop frames must not leave gaps in the numbering, so ExpectCounterMatchesFiles
    // still requires 0 .. counter - 1. The counter must also fall between 7 and 11 of the 12 film
    // frames.
    EXPECT_EQ(0, Run(Scenario("lost=3:0, 6:1\noff_position=8", 12)));
    EXPECT_EQ("end of film", reason);
    EXPECT_GE(counter, 7);
    EXPECT_LT(counter, 12);
    ExpectCounterMatchesFiles();
    EXPECT_NE(std::string::npos, ReadWholeFile(DataFile("full.log")).find("\t-5        \t"));
    // What was dropped is counted in the summary.
    EXPECT_GE(std::atoi(Printed("off_position").c_str()), 1);
    EXPECT_GE(std::atoi(Printed("lost_exposures").c_str()), 1);
    EXPECT_EQ("0", Printed("not_found"));
}

TEST_F(HeadlessCaptureTest, UnplugEndsTheRunAndKeepsEverySavedFrame)
{
    // The unplug ends the run with exit 1, yet at least three frames must already be on disk and
    // listed in plan.ini.
    EXPECT_EQ(1, Run(Scenario("unplug_at=6", 40)));
    EXPECT_EQ("USB is unplugged!", reason);
    EXPECT_GE(counter, 3);
    EXPECT_LT(counter, 40);
    ExpectCounterMatchesFiles();
}

TEST_F(HeadlessCaptureTest, ContinuingAfterAKillOverwritesNothing)
{
    const std::string scenario = Scenario("", 400);
    {
        CliProcess cli({"capture", "--plan", PlanFolder(), "--virtual-digitizer=" + scenario}, config.Path());
        // Waits for the printed line of frame 4, so at least frames 0..4 were reported before the
        // kill.
        ASSERT_TRUE(cli.WaitForLine("frame\t4", kRunLimit));
        cli.Kill();
    }
    // The bytes of every frame saved before the kill, by number, to compare after the continued
    // run.
    std::map<int, std::string> before;
    for (const auto& [number, path] : FrameFiles())
        before[number] = ReadWholeFile(path.string());
    ASSERT_GE(before.size(), 4u);

    // Exit 2, the usage-error code, when a capture without --continue finds an existing plan.
    EXPECT_EQ(2, Run(scenario));  // a second plain start refuses to reuse the plan
    EXPECT_EQ(0, Run(scenario, {"--continue", "--frames", "3"}));
    // Continuing adds at least three new frames after those already saved.
    EXPECT_GE(counter, static_cast<int>(before.size()) + 3);
    for (const auto& [number, bytes] : before) {
        const std::map<int, fs::path> files = FrameFiles();
        ASSERT_EQ(1u, files.count(number));
        EXPECT_EQ(bytes, ReadWholeFile(files.at(number).string())) << "frame " << number << " changed";
    }
    // The test requires a second ImageData folder to exist after the continued run.
    EXPECT_TRUE(fs::is_directory(PlanFolder() + "/ImageData001"));
    const std::map<int, fs::path> files = FrameFiles();
    EXPECT_EQ(static_cast<size_t>(counter), files.size());
}

TEST_F(HeadlessCaptureTest, APlanFileThatLostItsNameIsContinuedAndCombinedWithoutLoss)
{
    const std::string scenario = Scenario("", 400);
    ASSERT_EQ(0, Run(scenario, {"--frames", "6"}));
    // Truncates plan.ini to zero bytes, so the continued run finds neither the name nor the
    // counter in it.
    std::ofstream(PlanFile(), std::ios::trunc).flush();  // emptied
    ASSERT_EQ(0, Run(scenario, {"--continue", "--frames", "6"}));
    // 6 + 6 = 12: the counter must continue from the six frames saved before, with the plan file
    // empty.
    EXPECT_EQ(12, counter);
    ExpectCounterMatchesFiles();
    EXPECT_NE(std::string::npos, ReadWholeFile(PlanFile()).find("PlanName=reel\n"));

    // Combines the plan into a 720p movie; --delete-frames must leave no frame files behind.
    const ProgramResult combine = Cli({"combine", PlanFile(), "--size", "720p", "--delete-frames"});
    ASSERT_EQ(0, combine.exitCode) << combine.err;
    EXPECT_TRUE(IsReadableMovie(PlanFolder() + "/reel.avi", 1280, 720, 18, 12));
    EXPECT_TRUE(FrameFiles().empty());
}

TEST_F(HeadlessCaptureTest, APlanInUseIsRefusedByASecondCaptureAndByTheCombine)
{
    const std::string scenario = Scenario("", 400);
    ASSERT_EQ(0, Run(scenario, {"--frames", "3"}));
    // The lock is taken in this test process after the first run has ended, so the child processes
    // must see it as held by someone else.
    PlanLock lock;
    wxString problem;
    ASSERT_TRUE(lock.Acquire(PlanFolder(), problem)) << problem;
    // Another process holds it: this test's own lock is seen from the child processes.
    EXPECT_EQ(1, Run(scenario, {"--continue", "--frames", "3"}));
    // The refused capture added no frames to the three already saved.
    EXPECT_EQ(3u, FrameFiles().size());
    const ProgramResult combine = Cli({"combine", PlanFile()});
    EXPECT_EQ(1, combine.exitCode);
    EXPECT_NE(std::string::npos, combine.err.find("in use by another capture or combine")) << combine.err;
    EXPECT_FALSE(fs::exists(PlanFolder() + "/reel.avi"));
    // After the release the same continuation succeeds: 3 + 3 = 6.
    lock.Release();
    EXPECT_EQ(0, Run(scenario, {"--continue", "--frames", "3"}));
    EXPECT_EQ(6, counter);
}

TEST_F(HeadlessCaptureTest, AResolutionOrHoleWidthTheSearchCannotUseFailsTheRun)
{
    for (const char* device : {"dpi=20000", "dpi=1000", "hole=0"}) {
        // Each setting starts from no plan; otherwise the second run would be a plain start on an
        // existing plan, which exits 2.
        fs::remove_all(PlanFolder());
        EXPECT_EQ(1, Run(Scenario("", 4, device))) << device;
        // The reason must start with this text; the counter stays 0.
        EXPECT_EQ(0u, reason.find("no frame was saved")) << device << ": " << reason;
        EXPECT_EQ(0, counter) << device;
    }
}

TEST_F(HeadlessCaptureTest, APlanNameTooLongForItsFrameFilesIsRefusedAtOnce)
{
    // Frame files are named after the plan, so 250 characters plus "00000000.jpg" (12) make 262,
    // longer than the 255 bytes many file systems allow for one name.
    const std::string folder = work.File("films/" + std::string(250, 'n'));
    CliProcess cli({"capture", "--plan", folder, "--virtual-digitizer=" + Scenario("")}, config.Path());
    EXPECT_EQ(2, cli.Finish(kRunLimit));
    // Exit 2 with the folder not created: the name is refused before anything is written.
    EXPECT_FALSE(fs::exists(folder));
}


TEST_F(HeadlessCaptureTest, ADollarSignInThePlanNameSurvivesContinuing)
{
    // A variable the child inherits: read back with expansion, the name would become "aside".
    setenv("KADRIX_REEL_WORD", "side", 1);
    // The '$' is part of the folder name; if the name were expanded, files and plan.ini would show
    // a different name.
    const std::string folder = work.File("films/a$KADRIX_REEL_WORD");
    const std::string scenario = Scenario("", 400);
    for (int run = 0; run < 2; ++run) {
        std::vector<std::string> args = {"capture", "--plan", folder, "--frames", "3", "--virtual-digitizer=" + scenario};
        if (run == 1)
            args.push_back("--continue");
        CliProcess cli(args, config.Path());
        ASSERT_EQ(0, cli.Finish(kRunLimit)) << "run " << run;
        EXPECT_EQ("a$KADRIX_REEL_WORD", cli.Value("capturing"));
    }
    int frames = 0;
    // Counts .jpg files at every depth of the plan folder: 3 from the first run and 3 from the
    // continued run.
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string leaf = entry.path().filename().string();
        if (leaf.size() > 4 && leaf.compare(leaf.size() - 4, 4, ".jpg") == 0) {
            EXPECT_EQ(0u, leaf.rfind("a$KADRIX_REEL_WORD", 0)) << leaf;
            ++frames;
        }
    }
    EXPECT_EQ(6, frames);
    // find == 0 means the PlanName line is the first line of plan.ini.
    EXPECT_EQ(0u, ReadWholeFile(folder + "/plan.ini").find("PlanName=a$KADRIX_REEL_WORD\n"));
    unsetenv("KADRIX_REEL_WORD");
}

TEST_F(HeadlessCaptureTest, APlanLockThatCannotBeTakenRefusesTheRun)
{
    const std::string scenario = Scenario("", 400);
    ASSERT_EQ(0, Run(scenario, {"--frames", "2"}));
    // Replacing the lock file with a folder of the same name makes the lock impossible to take.
    fs::remove(PlanFolder() + "/plan.lock");
    fs::create_directory(PlanFolder() + "/plan.lock");
    const ProgramResult refused =
        CliWithData({"capture", "--plan", PlanFolder(), "--continue", "--frames", "2", "--virtual-digitizer=" + scenario});
    EXPECT_EQ(1, refused.exitCode);
    EXPECT_NE(std::string::npos, refused.err.find("cannot be locked")) << refused.err;
    // The refused run saved nothing and opened no new ImageData folder.
    EXPECT_EQ(2u, FrameFiles().size());
    EXPECT_FALSE(fs::exists(PlanFolder() + "/ImageData001"));
}

TEST_F(HeadlessCaptureTest, APlanWhoseFrameNumbersRunOutStopsBeforeTheCounterOverflows)
{
    const std::string scenario = Scenario("", 40);
    fs::create_directories(PlanFolder());
    // A hand-written plan two numbers below 2147483647 (the largest 32-bit int): of the five
    // frames asked for, only 2147483645 and 2147483646 can be saved, and the counter ends at
    // 2147483647.
    std::ofstream(PlanFile()) << "PlanName=reel\nFrameRate=0\nFrameCounter=2147483645\nDirCounter=0\n";
    const ProgramResult run =
        CliWithData({"capture", "--plan", PlanFolder(), "--continue", "--frames", "5", "--virtual-digitizer=" + scenario});
    EXPECT_EQ(1, run.exitCode) << run.out << run.err;
    EXPECT_NE(std::string::npos, run.out.find("frames\t2147483647\n")) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("reason\tthe plan has used up its frame numbers")) << run.out;
    // No frame line with a negative number may be printed.
    EXPECT_EQ(std::string::npos, run.out.find("frame\t-")) << run.out;
    // These ten-digit names are checked by path because ReelFrameNumber only accepts eight digits.
    EXPECT_TRUE(fs::exists(PlanFolder() + "/ImageData000/reel2147483645.jpg"));
    EXPECT_TRUE(fs::exists(PlanFolder() + "/ImageData000/reel2147483646.jpg"));
    EXPECT_NE(std::string::npos, ReadWholeFile(PlanFile()).find("FrameCounter=2147483647\n"));

    // A plan without a number left is refused before the film moves.
    const ProgramResult full =
        CliWithData({"capture", "--plan", PlanFolder(), "--continue", "--virtual-digitizer=" + scenario});
    // The second run, with the counter at the maximum, is refused with exit 1 and leaves the
    // counter unchanged.
    EXPECT_EQ(1, full.exitCode);
    EXPECT_NE(std::string::npos, full.err.find("used up its frame numbers")) << full.err;
    EXPECT_FALSE(fs::exists(PlanFolder() + "/ImageData001"));
    EXPECT_NE(std::string::npos, ReadWholeFile(PlanFile()).find("FrameCounter=2147483647\n"));
}

TEST_F(HeadlessCaptureTest, APlanPathThatNamesNoPlanIsRefused)
{
    const std::string scenario = Scenario("", 4);
    fs::create_directories(work.File("films/reel"));
    const fs::path before = fs::current_path();
    // Relative paths such as "." and "reel2/.." resolve from inside films/reel, so none of them
    // can reach outside the work folder.
    fs::current_path(work.File("films/reel"));
    for (const std::string& plan :
         {std::string(), std::string("."), std::string(".."), std::string("reel2/.."), work.File("films/reel/.."),
          work.File("films/reel/../"), std::string("/")}) {
        const ProgramResult run = CliWithData({"capture", "--plan", plan, "--virtual-digitizer=" + scenario});
        EXPECT_EQ(2, run.exitCode) << "'" << plan << "'";
        EXPECT_NE(std::string::npos, run.err.find("--plan")) << run.err;
    }
    // The test process's working directory is put back; all checks above are EXPECTs, so this line
    // is always reached.
    fs::current_path(before);
    // No plan.ini or ImageData folder may have been made anywhere under the work folder by the
    // refused runs.
    for (const auto& entry : fs::recursive_directory_iterator(work.Path())) {
        const std::string leaf = entry.path().filename().string();
        EXPECT_NE("plan.ini", leaf) << entry.path();
        EXPECT_NE(0u, leaf.rfind("ImageData", 0)) << entry.path();
    }
}

TEST_F(HeadlessCaptureTest, AFilmFrameTheDigitizerLostIsReported)
{
    // Film frame 5 of 12 is lost, so 11 frames are saved, one lost exposure is counted and the
    // loss is reported on standard error.
    const ProgramResult run = CliWithData({"capture", "--plan", PlanFolder(), "--virtual-digitizer=" + Scenario("lost=5:0", 12)});
    EXPECT_EQ(0, run.exitCode) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("lost_exposures\t1\n")) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("frames\t11\n")) << run.out;
    EXPECT_NE(std::string::npos, run.err.find("film frame 5 was lost")) << run.err;
}

TEST_F(HeadlessCaptureTest, FileSystemFailuresExitWithOneAndUsageErrorsWithTwo)
{
    const std::string scenario = Scenario("", 4);
    const std::string digitizer = "--virtual-digitizer=" + scenario;
    // "afile" is a regular file, so the plan folder "afile/reel" cannot be made under it.
    work.Write("afile", "x");
    // A plan.ini whose PlanName holds a slash; continuing from it must fail with exit 1.
    work.Write("damaged/plan.ini", "PlanName=a/b\nFrameCounter=3\n");
    // A folder named plan.ini.tmp stands where the plan file's temporary copy would be written, so
    // writing the plan file fails.
    fs::create_directories(work.File("unwritable/plan.ini.tmp"));
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int code;
    };
    // Exit 1 covers files that cannot be found, made, read or written; exit 2 covers bad or
    // missing arguments and an unknown command.
    const std::vector<Case> cases = {
        {"scenario file missing", {"capture", "--plan", PlanFolder(), "--virtual-digitizer=" + work.File("none.ini")}, 1},
        {"probe: scenario file missing", {"probe", "--virtual-digitizer=" + work.File("none.ini")}, 1},
        {"update: scenario file missing", {"update", work.File("afile"), "--virtual-digitizer=" + work.File("none.ini")}, 1},
        {"plan folder cannot be made", {"capture", "--plan", work.File("afile/reel"), digitizer}, 1},
        {"plan file cannot be written", {"capture", "--plan", work.File("unwritable"), digitizer}, 1},
        {"plan file cannot be read", {"capture", "--plan", work.File("damaged"), "--continue", digitizer}, 1},
        {"no plan to continue", {"capture", "--plan", work.File("nothing"), "--continue", digitizer}, 1},
        {"unknown argument", {"capture", "--plan", PlanFolder(), "--fast", digitizer}, 2},
        {"no plan named", {"capture", digitizer}, 2},
        {"frames not a number", {"capture", "--plan", PlanFolder(), "--frames", "x", digitizer}, 2},
        {"probe: unknown argument", {"probe", "--all", digitizer}, 2},
        {"no command", {"nothing"}, 2},
    };
    for (const Case& c : cases) {
        const ProgramResult run = CliWithData(c.args);
        EXPECT_EQ(c.code, run.exitCode) << c.name << ": " << run.err;
    }
    // None of the cases, including the ones naming PlanFolder(), may have created the plan folder.
    EXPECT_FALSE(fs::exists(PlanFolder()));
}
}
