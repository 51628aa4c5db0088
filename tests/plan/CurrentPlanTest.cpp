/*
 * Tests CurrentPlan's handling of plan.ini: writing and reading its key=value lines and raising
 * counters to match the frames and folders on disk after a crash. It also covers opening numbered
 * capture folders, deleting frames after a combine, and checking plan names. CurrentPlan saves to
 * Global::g_paths.planFile and decides on source folders from Global::g_settings.debugSaveImage.
 * The fixture therefore resets both around every test and builds a "Holiday" plan folder in a
 * temporary directory. StartPlan must run before a save, since it names the plan and points
 * g_paths.planFile at the file.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "settings/AppPaths.h"
#include "plan/CurrentPlan.h"
#include "settings/Settings.h"
#include "TempDir.h"

namespace fs = std::filesystem;

namespace {

// Reads and writes in binary so line endings stay as written and contents compare byte for byte.
std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteText(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

class PlanTest : public ::testing::Test {
protected:
    // The global paths and the debugSaveImage setting outlive each test, so both are reset on the
    // way in and out.
    void SetUp() override
    {
        Global::g_paths = AppPaths();
        Global::g_settings.debugSaveImage = 0;
        folder = dir.Path() / "Holiday";
        fs::create_directory(folder);
        planFile = (folder / "plan.ini").string();
    }
    void TearDown() override
    {
        Global::g_paths = AppPaths();
        Global::g_settings.debugSaveImage = 0;
    }
    // Creates the subfolder if needed with a one-byte file in it; only the file's name matters to
    // the code under test.
    void Touch(const std::string& sub, const std::string& name)
    {
        fs::create_directories(folder / sub);
        WriteText(folder / sub / name, "x");
    }
    // Resetting first drops counters left by a previous loop pass. g_paths.planFile is set last
    // because ResetPlan forgets it and saves go to it.
    void StartPlan(CurrentPlan& plan, const char* name = "Holiday")
    {
        plan.ResetPlan();
        plan.SetPlanName(name);
        Global::g_paths.planFile = planFile;
    }

    TempDir dir;
    fs::path folder;
    std::string planFile;
    CurrentPlan plan;
};

}  // namespace

TEST_F(PlanTest, NewPlanWritesTheFourEntriesInOrder)
{
    StartPlan(plan);
    ASSERT_TRUE(plan.SavePlanFile());
    EXPECT_TRUE(plan.PlanSaved());
    // A new plan writes exactly these four lines in this order, with every counter at zero.
    EXPECT_EQ(ReadText(planFile), "PlanName=Holiday\nFrameRate=0\nFrameCounter=0\nDirCounter=0\n");
    // The write goes through plan.ini.tmp, which must be gone afterwards.
    EXPECT_FALSE(fs::exists(planFile + ".tmp"));
    // PlanFileIn gives plan.ini inside the given folder.
    EXPECT_EQ(CurrentPlan::PlanFileIn(folder.string()), planFile);
}

TEST_F(PlanTest, SaveAndLoadRoundTrip)
{
    StartPlan(plan, "Summer 1975");
    plan.SetFrameRate(1);
    plan.SetFrameCounter(1234);
    plan.SetDirCounter(7);
    ASSERT_TRUE(plan.SavePlanFile());

    Global::g_paths.planFile.clear();
    CurrentPlan loaded;
    // The plan is marked saved before loading, to show that a load leaves it unsaved.
    loaded.SetPlanSaved(true);
    ASSERT_TRUE(loaded.LoadPlanFile(planFile));
    EXPECT_EQ(loaded.PlanName(), "Summer 1975");
    EXPECT_EQ(loaded.FrameRate(), 1);
    EXPECT_EQ(loaded.FrameCounter(), 1234);
    EXPECT_EQ(loaded.DirCounter(), 7);
    EXPECT_FALSE(loaded.PlanSaved());
    // Loading points g_paths.planFile, cleared just before, at the file it read.
    EXPECT_EQ(Global::g_paths.planFile, planFile);
}

TEST_F(PlanTest, MissingFileChangesNothing)
{
    StartPlan(plan);
    plan.SetFrameCounter(5);
    // A missing file and an empty path both fail without touching the counters or
    // g_paths.planFile.
    EXPECT_FALSE(plan.LoadPlanFile((folder / "nothing.ini").string()));
    EXPECT_FALSE(plan.LoadPlanFile(""));
    EXPECT_EQ(plan.FrameCounter(), 5);
    EXPECT_EQ(Global::g_paths.planFile, planFile);
}

TEST_F(PlanTest, DamagedPlanFilesLoadWithDefaults)
{
    struct Case {
        const char* name;
        std::string text;
        const char* planName;
        int frameCounter;
        int dirCounter;
    };
    // Counters that are words, empty, negative or too large read as 0 while the name still loads.
    // Keys under a [Plan] group are not read at all, so the name comes from the folder. A line cut
    // off mid-key is dropped, and an empty file loads with the folder's name.
    const std::vector<Case> cases = {
        {"empty", "", "Holiday", 0, 0},
        {"binary", std::string("\x00\xff\xfe\x01[\n=\x80\x81", 10), "Holiday", 0, 0},
        {"words for numbers", "PlanName=A\nFrameCounter=abc\nDirCounter=\n", "A", 0, 0},
        {"negative", "PlanName=B\nFrameCounter=-5\nDirCounter=-1\n", "B", 0, 0},
        {"out of range", "PlanName=C\nFrameCounter=99999999999\nDirCounter=99999999999\n", "C", 0, 0},
        {"inside a group", "[Plan]\nPlanName=D\nFrameCounter=4\n", "Holiday", 0, 0},
        {"half written", "PlanName=E\nFrameCou", "E", 0, 0},
        {"good", "PlanName=F\nFrameRate=1\nFrameCounter=12\nDirCounter=2\n", "F", 12, 2},
    };
    for (const Case& c : cases) {
        WriteText(planFile, c.text);
        CurrentPlan loaded;
        ASSERT_TRUE(loaded.LoadPlanFile(planFile)) << c.name;
        EXPECT_EQ(loaded.PlanName(), c.planName) << c.name;
        EXPECT_EQ(loaded.FrameCounter(), c.frameCounter) << c.name;
        EXPECT_EQ(loaded.DirCounter(), c.dirCounter) << c.name;
    }
}

TEST_F(PlanTest, FailedWriteKeepsTheOldFile)
{
    StartPlan(plan);
    plan.SetFrameCounter(10);
    ASSERT_TRUE(plan.SavePlanFile());
    const std::string before = ReadText(planFile);
    // A directory named plan.ini.tmp stops the temporary file from being created.
    fs::create_directory(planFile + ".tmp");  // the temporary file cannot be made
    plan.SetFrameCounter(11);
    EXPECT_FALSE(plan.SavePlanFile());
    EXPECT_FALSE(plan.PlanSaved()) << "a failed write must leave the plan to be saved at close";
    // FrameSaved gives no frame number while the plan file cannot be written.
    EXPECT_FALSE(plan.FrameSaved() >= 0);
    EXPECT_FALSE(plan.PlanSaved());
    // The old file survives unchanged.
    EXPECT_EQ(ReadText(planFile), before);
    fs::remove(planFile + ".tmp");
    // Once the blocking directory is gone, the next save succeeds.
    EXPECT_TRUE(plan.SavePlanFile());
    EXPECT_TRUE(plan.PlanSaved());
}

TEST_F(PlanTest, LoadRaisesCountersPastFramesOnDisk)
{
    // plan.ini from before a crash: three frames, one folder
    WriteText(planFile, "PlanName=Holiday\nFrameRate=0\nFrameCounter=3\nDirCounter=1\n");
    // Frames count only when named Holiday plus eight digits plus .jpg. The highest is 00000007,
    // so FrameCounter becomes 8, and the highest folder, ImageData001, makes DirCounter 2. Source
    // stills, other names and .txt files are ignored.
    for (const char* name : {"Holiday00000000.jpg", "Holiday00000004.jpg", "Other00000099.jpg", "Holiday123.jpg"})
        Touch("ImageData000", name);
    for (const char* name : {"Holiday00000005.jpg", "Holiday00000007.jpg", "Holiday00000008.txt"})
        Touch("ImageData001", name);
    Touch("ImageSource001", "B00000050.jpg");  // source stills do not count
    ASSERT_TRUE(plan.LoadPlanFile(planFile));
    EXPECT_EQ(plan.FrameCounter(), 8);
    EXPECT_EQ(plan.DirCounter(), 2);

    // counters already past the files stay where they are
    WriteText(planFile, "PlanName=Holiday\nFrameCounter=20\nDirCounter=5\n");
    // Counters already beyond the disk are not lowered.
    ASSERT_TRUE(plan.LoadPlanFile(planFile));
    EXPECT_EQ(plan.FrameCounter(), 20);
    EXPECT_EQ(plan.DirCounter(), 5);
}

TEST_F(PlanTest, ContinuingAfterACrashNeverOverwritesAFrame)
{
    StartPlan(plan);
    ASSERT_TRUE(plan.SavePlanFile());
    // The first folder is ImageData000, from DirCounter 0, and it becomes g_paths.captureDir.
    ASSERT_TRUE(plan.OpenNextCaptureFolder());
    EXPECT_EQ(Global::g_paths.captureDir, (folder / "ImageData000").string());
    for (int i = 0; i < 4; ++i) {
        // Each file is named from the counter before FrameSaved advances it. The four frames are
        // therefore 0 to 3, and FrameSaved returns 1 to 4.
        WriteText(folder / "ImageData000" / CurrentPlan::FrameFileName("Holiday", plan.FrameCounter()).ToStdString(),
                  "frame");
        EXPECT_EQ(plan.FrameSaved(), i + 1);
    }
    // the plan file is current after every frame
    CurrentPlan afterCrash;
    ASSERT_TRUE(afterCrash.LoadPlanFile(planFile));
    // FrameSaved rewrote plan.ini each time, so the file already says 4, and DirCounter is 1 from
    // the one opened folder.
    EXPECT_EQ(afterCrash.FrameCounter(), 4);
    EXPECT_EQ(afterCrash.DirCounter(), 1);

    // even a plan file that lags behind (written before the last frames) is caught up
    WriteText(planFile, "PlanName=Holiday\nFrameCounter=1\nDirCounter=0\n");
    // The lagging 1 and 0 are raised from the disk to 4 and 1. The next folder is therefore
    // ImageData001 and DirCounter becomes 2, saved at once.
    ASSERT_TRUE(afterCrash.LoadPlanFile(planFile));
    ASSERT_TRUE(afterCrash.OpenNextCaptureFolder());
    EXPECT_EQ(Global::g_paths.captureDir, (folder / "ImageData001").string());
    EXPECT_EQ(afterCrash.FrameCounter(), 4);
    EXPECT_EQ(afterCrash.DirCounter(), 2);
    EXPECT_NE(ReadText(planFile).find("DirCounter=2"), std::string::npos);
}

TEST_F(PlanTest, CaptureFoldersGoPast999AndSourceFoldersFollowTheSetting)
{
    StartPlan(plan);
    // With debugSaveImage at 1, each capture folder gets an ImageSource folder of the same number,
    // created and stored in g_paths.sourceDir.
    Global::g_settings.debugSaveImage = 1;
    plan.SetDirCounter(999);
    ASSERT_TRUE(plan.OpenNextCaptureFolder());
    // Folder numbers pad to three digits and grow a fourth digit at 1000.
    EXPECT_EQ(Global::g_paths.captureDir, (folder / "ImageData999").string());
    EXPECT_EQ(Global::g_paths.sourceDir, (folder / "ImageSource999").string());
    EXPECT_TRUE(fs::is_directory(folder / "ImageSource999"));
    EXPECT_EQ(plan.DirCounter(), 1000);
    ASSERT_TRUE(plan.OpenNextCaptureFolder());
    EXPECT_EQ(Global::g_paths.captureDir, (folder / "ImageData1000").string());
    EXPECT_EQ(plan.DirCounter(), 1001);
    // Opening a folder saves the new DirCounter.
    EXPECT_NE(ReadText(planFile).find("DirCounter=1001"), std::string::npos);
}

// The counter read back from the file, and raised past the folders on disk, whatever
// their number of digits.
TEST_F(PlanTest, FolderCountersPast999AreReadAndRaisedToTheFoldersOnDisk)
{
    // The counter loaded is the larger of two values: the file's value, and one past the highest
    // folder numbered with three digits or, above 999, without a leading zero. "ImageData99",
    // "ImageDataX" and "ImageData0100" do not count.
    struct Case {
        int counterInFile;
        std::vector<std::string> folders;
        int expected;
    } cases[] = {
        {1000, {}, 1000},
        {1000, {"ImageData1000"}, 1001},
        {2, {"ImageData000", "ImageData999"}, 1000},  // wrapped by an older version
        {5, {"ImageData12345"}, 12346},
        {0, {"ImageData99", "ImageDataX", "ImageData0100"}, 0},  // none of ours
    };
    for (const Case& c : cases) {
        // The plan folder is rebuilt per case so folders of the previous case don't count.
        fs::remove_all(folder);
        fs::create_directory(folder);
        for (const std::string& sub : c.folders)
            fs::create_directory(folder / sub);
        WriteText(planFile, "PlanName=Holiday\nFrameCounter=0\nDirCounter=" + std::to_string(c.counterInFile) + "\n");
        CurrentPlan loaded;
        ASSERT_TRUE(loaded.LoadPlanFile(planFile));
        EXPECT_EQ(loaded.DirCounter(), c.expected) << c.counterInFile << " " << c.folders.size();
    }
}

TEST_F(PlanTest, OpeningAFolderFailsWithoutThePlanFolder)
{
    StartPlan(plan);
    Global::g_paths.planFile = (dir.Path() / "gone" / "plan.ini").string();
    // The plan file's folder does not exist, so no capture folder can be made and DirCounter stays
    // 0.
    EXPECT_FALSE(plan.OpenNextCaptureFolder());
    EXPECT_EQ(plan.DirCounter(), 0);
}

TEST_F(PlanTest, DeletePlanFramesRemovesTheCaptureFoldersOnly)
{
    // Runs once with sources discarded and once with debugSaveImage keeping them.
    for (bool keepSources : {false, true}) {
        Global::g_settings.debugSaveImage = keepSources ? 1 : 0;
        StartPlan(plan);
        ASSERT_TRUE(plan.SavePlanFile());
        for (int i = 0; i < 3; ++i) {
            Touch(CurrentPlan::CaptureFolderName(i).ToStdString(), "Holiday00000001.jpg");
            Touch(CurrentPlan::SourceFolderName(i).ToStdString(), "B00000001.jpg");
        }
        // ImageData003 is at DirCounter, outside the folders 0..2 that DeletePlanFrames walks.
        Touch("ImageData003", "Holiday00000009.jpg");  // beyond the counter: left alone
        plan.SetDirCounter(3);
        plan.SetFrameCounter(9);
        // Deletes the capture folders below DirCounter, and their source folders too unless
        // sources are kept. Both counters return to 0 while plan.ini stays.
        plan.DeletePlanFrames();
        EXPECT_EQ(plan.DirCounter(), 0);
        EXPECT_EQ(plan.FrameCounter(), 0);
        for (int i = 0; i < 3; ++i) {
            EXPECT_FALSE(fs::exists(folder / CurrentPlan::CaptureFolderName(i).ToStdString()));
            EXPECT_EQ(fs::exists(folder / CurrentPlan::SourceFolderName(i).ToStdString()), !keepSources);
        }
        EXPECT_TRUE(fs::exists(folder / "ImageData003"));
        EXPECT_TRUE(fs::exists(planFile));
        // Removed so the next pass starts without it.
        fs::remove_all(folder / "ImageData003");
    }
}

TEST_F(PlanTest, ResetForgetsThePlanFileSoItIsNeverOverwrittenWithZeros)
{
    StartPlan(plan);
    plan.SetFrameCounter(42);
    ASSERT_TRUE(plan.SavePlanFile());
    plan.ResetPlan();
    EXPECT_EQ(plan.PlanName(), "");
    EXPECT_EQ(plan.FrameCounter(), 0);
    EXPECT_FALSE(plan.PlanSaved());
    // After ResetPlan the plan has neither a name nor a plan file, so saving fails instead of
    // writing zeros over the counter 42.
    EXPECT_FALSE(plan.SavePlanFile());
    EXPECT_NE(ReadText(planFile).find("FrameCounter=42"), std::string::npos);
}

TEST(PlanNames, FoldersAndFrameFiles)
{
    // Folder numbers are padded to three digits and frame numbers to eight; a nine-digit number is
    // written in full.
    EXPECT_EQ(CurrentPlan::CaptureFolderName(0), "ImageData000");
    EXPECT_EQ(CurrentPlan::CaptureFolderName(42), "ImageData042");
    EXPECT_EQ(CurrentPlan::SourceFolderName(999), "ImageSource999");
    EXPECT_EQ(CurrentPlan::FrameFileName("Holiday", 17), "Holiday00000017.jpg");
    EXPECT_EQ(CurrentPlan::FrameFileName("B", 123456789), "B123456789.jpg");
}

TEST_F(PlanTest, PlanFileWithoutItsNameIsRecoveredFromTheFolderOrRefused)
{
    struct Case {
        const char* name;
        std::vector<std::string> frames;  // in ImageData000
        bool loads;
        int frameCounter;
    };
    // A plan file with no name takes the folder's name, Holiday, unless ImageData000 holds frames
    // of another name; Failed and IMG pictures are not such frames. Holiday frames up to 00000009
    // give FrameCounter 10, and any frame gives DirCounter 1. Frames of another name make the load
    // fail with "no plan name".
    const std::vector<Case> cases = {
        {"no frames yet", {}, true, 0},
        {"frames of the folder's name", {"Holiday00000000.jpg", "Holiday00000009.jpg"}, true, 10},
        {"diagnostic pictures only", {"Failed00000003.jpg", "IMG00000003.jpg"}, true, 0},
        {"frames of another name", {"Other00000000.jpg", "00000001.jpg"}, false, 0},
    };
    for (const Case& c : cases) {
        fs::remove_all(folder / "ImageData000");
        for (const std::string& frame : c.frames)
            Touch("ImageData000", frame);
        // Each case is tried with an empty file and with one whose name is empty and whose counter
        // is not a number.
        for (const std::string& text : {std::string(), std::string("PlanName=\nFrameCounter=zz\n")}) {
            WriteText(planFile, text);
            CurrentPlan loaded;
            wxString problem;
            ASSERT_EQ(loaded.LoadPlanFile(planFile, &problem), c.loads) << c.name;
            if (!c.loads) {
                EXPECT_NE(problem.Find("no plan name"), wxNOT_FOUND) << problem;
                continue;
            }
            EXPECT_EQ(loaded.PlanName(), "Holiday") << c.name;
            EXPECT_EQ(loaded.FrameCounter(), c.frameCounter) << c.name;
            EXPECT_EQ(loaded.DirCounter(), c.frames.empty() ? 0 : 1) << c.name;
        }
    }
}

TEST_F(PlanTest, SmallDamagesOfThePlanFile)
{
    // A byte-order mark is no part of the first key.
    WriteText(planFile, "\xEF\xBB\xBFPlanName=Holiday\nFrameRate=1\nFrameCounter=3\nDirCounter=1\n");
    // Loaded with the mark in front, the name still reads as Holiday.
    ASSERT_TRUE(plan.LoadPlanFile(planFile));
    EXPECT_EQ(plan.PlanName(), "Holiday");
    EXPECT_EQ(plan.FrameCounter(), 3);

    // Any number but 0 means 24 frames per second and is written back as 1; not a number is 0.
    const std::pair<const char*, int> rates[] = {
        {"999999999999", 1}, {"99999999999999999999999", 0}, {"-727379969", 1}, {"24", 1}, {"0", 0}, {"garbage", 0}};
    // The 12-digit and the negative values both load as 1. The 23-digit value loads as 0, and each
    // is saved back as that 0 or 1.
    for (const auto& [rate, expected] : rates) {
        WriteText(planFile, std::string("PlanName=Holiday\nFrameRate=") + rate + "\n");
        ASSERT_TRUE(plan.LoadPlanFile(planFile)) << rate;
        EXPECT_EQ(plan.FrameRate(), expected) << rate;
        ASSERT_TRUE(plan.SavePlanFile());
        EXPECT_NE(ReadText(planFile).find("FrameRate=" + std::to_string(expected) + "\n"), std::string::npos)
            << rate;
    }

    // A name that would lead the frame files out of their folder is refused.
    for (const char* name : {"../../elsewhere", "a/b", ".."}) {
        // Each of these names would put frame files outside the capture folder. The load fails
        // with a problem mentioning "plan name".
        WriteText(planFile, std::string("PlanName=") + name + "\nFrameCounter=3\n");
        wxString problem;
        EXPECT_FALSE(plan.LoadPlanFile(planFile, &problem)) << name;
        EXPECT_NE(problem.Find("plan name"), wxNOT_FOUND) << problem;
    }

    // Far larger than any plan: refused at once, the plan in memory unchanged.
    WriteText(planFile, "PlanName=Huge\n" + std::string(CurrentPlan::kMaxPlanFileBytes, '#'));
    wxString problem;
    EXPECT_FALSE(plan.LoadPlanFile(planFile, &problem));
    EXPECT_NE(problem.Find("is not a plan file"), wxNOT_FOUND) << problem;
    EXPECT_EQ(plan.PlanName(), "Holiday");
}

TEST(PlanNameCheck, NamesThatFrameFilesCanCarry)
{
    const std::string longest(CurrentPlan::kMaxPlanNameBytes, 'n');
    struct Case {
        std::string name;
        bool ok;
    };
    // Names up to kMaxPlanNameBytes pass. One byte more, 250 bytes, empty, a slash, a colon or
    // ".." fail.
    const std::vector<Case> cases = {
        {"Holiday", true},   {"Summer 1975", true}, {longest, true},  {longest + "n", false},
        {std::string(250, 'n'), false}, {"", false}, {"a/b", false}, {"a:b", false}, {"..", false},
    };
    for (const Case& c : cases) {
        wxString problem;
        EXPECT_EQ(CurrentPlan::CheckPlanName(wxString::FromUTF8(c.name), problem), c.ok) << c.name;
        // problem is filled exactly when the name fails.
        EXPECT_EQ(problem.empty(), c.ok) << c.name;
    }
    // The longest name's frame file, while it is written, still fits one file name.
    EXPECT_LE(CurrentPlan::FrameFileName(longest, 99999999).length() + 4, 255u);
}

TEST_F(PlanTest, WithoutAPlanFileNoCaptureFolderIsMade)
{
    plan.ResetPlan();
    // The working directory moves into the temporary one, so a folder made relative to it would
    // land there; it is restored afterwards.
    const fs::path before = fs::current_path();
    fs::current_path(dir.Path());
    EXPECT_FALSE(plan.OpenNextCaptureFolder());
    EXPECT_FALSE(fs::exists(dir.Path() / "ImageData000"));
    fs::current_path(before);
}

TEST_F(PlanTest, AfterACombineOnlyTheFramesInTheMovieAreDeleted)
{
    StartPlan(plan);
    ASSERT_TRUE(plan.SavePlanFile());
    Touch("ImageData000", "Holiday00000000.jpg");
    Touch("ImageData000", "Holiday00000001.jpg");  // damaged: not in the movie
    Touch("ImageData001", "Holiday00000002.jpg");
    Touch("ImageData001", "Failed00000002.jpg");   // a diagnostic picture goes with its folder
    plan.SetDirCounter(2);
    plan.SetFrameCounter(3);
    // Builds a frame's full path as DeleteCombinedFrames receives it.
    const auto frame = [&](const char* sub, const char* name) { return wxString((folder / sub / name).string()); };

    // Frames 0 and 2 were in the movie, while frame 1 was not and is counted. ImageData001,
    // holding only frame 2 and its Failed picture, goes entirely. ImageData000 stays for frame 1,
    // and both counters stay.
    EXPECT_EQ(plan.DeleteCombinedFrames({frame("ImageData000", "Holiday00000000.jpg"),
                                         frame("ImageData001", "Holiday00000002.jpg")})
                  .notInMovie,
              1);
    EXPECT_TRUE(fs::exists(folder / "ImageData000" / "Holiday00000001.jpg"));
    EXPECT_FALSE(fs::exists(folder / "ImageData000" / "Holiday00000000.jpg"));
    EXPECT_FALSE(fs::exists(folder / "ImageData001"));
    EXPECT_EQ(plan.FrameCounter(), 3);  // a frame is left: new ones never take its number
    EXPECT_EQ(plan.DirCounter(), 2);

    // Deleting the last frame removes ImageData000, and with no frame left both counters fall to
    // 0.
    EXPECT_EQ(plan.DeleteCombinedFrames({frame("ImageData000", "Holiday00000001.jpg")}).notInMovie, 0);
    EXPECT_FALSE(fs::exists(folder / "ImageData000"));
    EXPECT_EQ(plan.FrameCounter(), 0);
    EXPECT_EQ(plan.DirCounter(), 0);
}

// Whatever a person put beside the frames stays, and so does its folder.
TEST_F(PlanTest, AfterACombineAFolderGoesOnlyWhenNothingButOurFilesWasInIt)
{
    // The folder goes when, besides the frame, it held nothing, a Failed(2) picture, or an IMG
    // picture with sources kept. Notes, a retouched copy or a hidden file keep the folder and stay
    // in it. ImageSource000 goes unless sources are kept, and DirCounter stays 1 only when the
    // capture folder stays.
    struct Case {
        std::string extra;  // a file beside the frame; empty for none
        bool sourceKeeping;
        bool folderStays;
    } cases[] = {
        {"", false, false},
        {"Failed(2)00000000.jpg", false, false},
        {"IMG00000000.jpg", true, false},
        {"notes.txt", false, true},
        {"Holiday00000000 retouched.jpg", false, true},
        {".hidden", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        fs::remove_all(folder);
        fs::create_directory(folder);
        StartPlan(plan);
        Global::g_settings.debugSaveImage = c.sourceKeeping ? 1 : 0;
        Touch("ImageData000", "Holiday00000000.jpg");
        Touch("ImageSource000", "Holiday00000000.jpg");
        if (!c.extra.empty())
            Touch("ImageData000", c.extra);
        plan.SetDirCounter(1);
        plan.SetFrameCounter(1);
        const CurrentPlan::FramesKept kept =
            plan.DeleteCombinedFrames({wxString((folder / "ImageData000" / "Holiday00000000.jpg").string())});
        EXPECT_EQ(kept.notInMovie, 0);
        EXPECT_EQ(kept.notDeleted, 0);
        EXPECT_FALSE(fs::exists(folder / "ImageData000" / "Holiday00000000.jpg"));
        EXPECT_EQ(fs::exists(folder / "ImageData000"), c.folderStays);
        if (c.folderStays) {
            EXPECT_TRUE(fs::exists(folder / "ImageData000" / c.extra));
        }
        EXPECT_EQ(fs::exists(folder / "ImageSource000"), !c.sourceKeeping);
        EXPECT_EQ(plan.DirCounter(), c.folderStays ? 1 : 0);
    }
}

// A frame of the movie that cannot be deleted is not one "not in the movie".
TEST_F(PlanTest, AFrameOfTheMovieThatCannotBeDeletedIsToldApart)
{
    StartPlan(plan);
    Touch("ImageData000", "Holiday00000000.jpg");
    Touch("ImageData000", "Holiday00000001.jpg");
    Touch("ImageData000", "Holiday00000002.jpg");  // not in the movie
    plan.SetDirCounter(1);
    plan.SetFrameCounter(3);
    const auto frame = [&](const char* name) { return wxString((folder / "ImageData000" / name).string()); };
    // Without superuser rights, taking write permission from the folder makes both movie frames
    // undeletable.
    if (getuid() != 0) {
        fs::permissions(folder / "ImageData000", fs::perms::owner_write, fs::perm_options::remove);
    } else {
        // The superuser deletes in any folder: a folder in a frame's place cannot be.
        fs::remove(folder / "ImageData000" / "Holiday00000001.jpg");
        fs::create_directories(folder / "ImageData000" / "Holiday00000001.jpg" / "inside");
    }
    const CurrentPlan::FramesKept kept =
        plan.DeleteCombinedFrames({frame("Holiday00000000.jpg"), frame("Holiday00000001.jpg")});
    // Write permission comes back before the checks so the temporary directory can be removed
    // whatever they find.
    fs::permissions(folder / "ImageData000", fs::perms::owner_all, fs::perm_options::add);
    // Frame 2 was not in the movie. Movie frames left undeleted number 2 without superuser rights
    // and 1 with them, and the remaining folder keeps DirCounter at 1.
    EXPECT_EQ(kept.notInMovie, 1);
    EXPECT_EQ(kept.notDeleted, getuid() != 0 ? 2 : 1);
    EXPECT_EQ(plan.DirCounter(), 1);
}

TEST_F(PlanTest, MovieFormatKeyLoadsWithAviForOlderAndUnknownValues)
{
    struct Case {
        const char* name;
        std::string text;
        MovieFormat format;
    };
    // A missing key, an unknown word or a number load as avi. The word is read regardless of case
    // and after leading spaces, as " MKV" shows.
    const std::vector<Case> cases = {
        {"older file without the key", "PlanName=A\nFrameRate=1\nFrameCounter=3\nDirCounter=1\n", MovieFormat::kAvi},
        {"mp4", "PlanName=A\nMovieFormat=mp4\n", MovieFormat::kMp4},
        {"mkv in capitals", "PlanName=A\nMovieFormat= MKV\n", MovieFormat::kMkv},
        {"avi", "PlanName=A\nMovieFormat=avi\n", MovieFormat::kAvi},
        {"unknown word", "PlanName=A\nMovieFormat=webm\n", MovieFormat::kAvi},
        {"a number", "PlanName=A\nMovieFormat=1\n", MovieFormat::kAvi},
    };
    for (const Case& c : cases) {
        WriteText(planFile, c.text);
        CurrentPlan loaded;
        loaded.SetFormat(MovieFormat::kMkv);  // a previous plan's choice never leaks into this one
        ASSERT_TRUE(loaded.LoadPlanFile(planFile)) << c.name;
        EXPECT_EQ(loaded.Format(), c.format) << c.name;
    }
}

TEST_F(PlanTest, MovieFormatIsSavedOnlyWhenNotAvi)
{
    StartPlan(plan);
    // Each format round-trips, with avi last so the file checked below is an avi plan's.
    for (MovieFormat format : {MovieFormat::kMp4, MovieFormat::kMkv, MovieFormat::kAvi}) {
        plan.SetFormat(format);
        ASSERT_TRUE(plan.SavePlanFile());
        CurrentPlan loaded;
        ASSERT_TRUE(loaded.LoadPlanFile(planFile));
        EXPECT_EQ(loaded.Format(), format) << MovieFormatWord(format);
    }
    // An AVI plan's file is what older versions wrote and read.
    EXPECT_EQ(ReadText(planFile), "PlanName=Holiday\nFrameRate=0\nFrameCounter=0\nDirCounter=0\n");
}

// The film's speed: FrameRate's 18 or 24 as before, the other speeds and the conversion in
// keys of their own; words this version does not know leave what FrameRate says.
TEST_F(PlanTest, FilmSpeedKeysLoadAndAreWrittenOnlyWhenUsed)
{
    using Rate = FilmSpeed::Rate;
    using Conversion = FilmSpeed::Conversion;
    struct Case {
        const char* name;
        std::string keys;
        FilmSpeed speed;
        int frameRate;
    };
    // FrameRate 0 or 1 stands for 18 or 24. FilmSpeed "16.67" and "16" pick other rates with
    // FrameRate 0, and ConvertTo 25 or 30 picks a conversion. Unknown words such as 15 and 29.97
    // are ignored, so FrameRate's 24 stands. Saving and loading again gives the same speed.
    const std::vector<Case> cases = {
        {"older file at 24", "FrameRate=1\n", FilmSpeed(Rate::k24), 1},
        {"regular 8", "FrameRate=0\nFilmSpeed=16.67\n", FilmSpeed(Rate::k16Two3), 0},
        {"converted", "FrameRate=0\nFilmSpeed=16\nConvertTo=30\n", FilmSpeed(Rate::k16, Conversion::k30), 0},
        {"24 converted to 25", "FrameRate=1\nConvertTo=25\n", FilmSpeed(Rate::k24, Conversion::k25), 1},
        {"unknown words", "FrameRate=1\nFilmSpeed=15\nConvertTo=29.97\n", FilmSpeed(Rate::k24), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(planFile, "PlanName=Holiday\n" + c.keys);
        CurrentPlan loaded;
        loaded.SetSpeed(FilmSpeed(Rate::k16, Conversion::k25));  // a previous plan's choice never leaks
        ASSERT_TRUE(loaded.LoadPlanFile(planFile));
        EXPECT_EQ(loaded.Speed(), c.speed);
        EXPECT_EQ(loaded.FrameRate(), c.frameRate);
        ASSERT_TRUE(loaded.SavePlanFile());
        CurrentPlan again;
        ASSERT_TRUE(again.LoadPlanFile(planFile));
        EXPECT_EQ(again.Speed(), c.speed);
    }
    StartPlan(plan);
    plan.SetSpeed(FilmSpeed(Rate::k24));
    ASSERT_TRUE(plan.SavePlanFile());
    // A 24 speed without conversion is written as FrameRate=1 alone, the same as an older plan
    // file.
    EXPECT_EQ(ReadText(planFile), "PlanName=Holiday\nFrameRate=1\nFrameCounter=0\nDirCounter=0\n");
    plan.SetSpeed(FilmSpeed(Rate::k16Two3, Conversion::k25));
    ASSERT_TRUE(plan.SavePlanFile());
    // Other speeds keep FrameRate=0 and add FilmSpeed and ConvertTo after the four lines.
    EXPECT_EQ(ReadText(planFile),
              "PlanName=Holiday\nFrameRate=0\nFrameCounter=0\nDirCounter=0\nFilmSpeed=16.67\nConvertTo=25\n");
}

TEST_F(PlanTest, ADollarSignInTheNameIsPartOfTheName)
{
    // Words that name environment variables in every spelling the toolkit knows, one of
    // them a path (its slash would make the name a forbidden one).
    setenv("KADRIX_PLAN_WORD", "/somewhere/else", 1);
    // Sets USER only when it is missing, so the $USER form always has a value that could be
    // substituted.
    setenv("USER", "someone", 0);
    // Each name, in the forms $NAME, ${NAME} and $(NAME) or with a trailing $, must be saved and
    // loaded character for character with nothing substituted.
    for (const char* name : {"a$USER", "cost$HOME", "x${HOME}y", "$(KADRIX_PLAN_WORD)", "$KADRIX_PLAN_WORD", "50$"}) {
        StartPlan(plan, name);
        plan.SetFrameCounter(5);
        ASSERT_TRUE(plan.SavePlanFile()) << name;
        EXPECT_EQ(ReadText(planFile), std::string("PlanName=") + name + "\nFrameRate=0\nFrameCounter=5\nDirCounter=0\n");
        CurrentPlan loaded;
        wxString problem;
        ASSERT_TRUE(loaded.LoadPlanFile(planFile, &problem)) << name << ": " << problem;
        EXPECT_EQ(loaded.PlanName(), name);
        EXPECT_EQ(loaded.FrameCounter(), 5) << name;
    }
    // A plan file of an older version, which wrote such names as they are.
    WriteText(planFile, "PlanName=cost$HOME\nFrameRate=1\nFrameCounter=7\nDirCounter=1\n");
    // A frame file with a $ in its name, numbered 6, lies beside the plan.
    Touch("ImageData000", "cost$HOME00000006.jpg");
    ASSERT_TRUE(plan.LoadPlanFile(planFile));
    EXPECT_EQ(plan.PlanName(), "cost$HOME");
    EXPECT_EQ(plan.FrameCounter(), 7);
    // Only the variable this test set is removed.
    unsetenv("KADRIX_PLAN_WORD");
}

TEST_F(PlanTest, TheFrameCounterStopsAtItsLimitAndReadsBackThere)
{
    constexpr int kLimit = CurrentPlan::kFrameCounterLimit;
    StartPlan(plan);
    plan.SetFrameCounter(kLimit - 1);
    // At kLimit − 1 one number remains, and FrameSaved takes it and returns kLimit.
    EXPECT_TRUE(plan.FrameNumberLeft());
    EXPECT_EQ(plan.FrameSaved(), kLimit);
    EXPECT_FALSE(plan.FrameNumberLeft());
    EXPECT_EQ(plan.FrameSaved(), -1);  // no number left: the counter stays
    EXPECT_EQ(plan.FrameCounter(), kLimit);
    // The limit itself is saved and reads back unchanged, still with no number left.
    EXPECT_NE(ReadText(planFile).find("FrameCounter=" + std::to_string(kLimit) + "\n"), std::string::npos);

    CurrentPlan loaded;
    ASSERT_TRUE(loaded.LoadPlanFile(planFile));
    EXPECT_EQ(loaded.FrameCounter(), kLimit);
    EXPECT_FALSE(loaded.FrameNumberLeft());
}

TEST_F(PlanTest, RestoreKeyIsKeptAndWrittenOnlyWhenNotEmpty)
{
    StartPlan(plan);
    // Each set of steps round-trips, including the empty one. The loader's preset "color" shows
    // that a file without the key clears it.
    for (const wxString steps : {"stabilize,dust", "", "deflicker"}) {
        plan.SetRestore(steps);
        ASSERT_TRUE(plan.SavePlanFile());
        CurrentPlan loaded;
        loaded.SetRestore("color");  // a previous plan's choice never leaks into this one
        ASSERT_TRUE(loaded.LoadPlanFile(planFile));
        EXPECT_EQ(loaded.Restore(), steps);
    }
    plan.SetRestore("");
    ASSERT_TRUE(plan.SavePlanFile());
    // An empty value writes no Restore key, leaving only the four lines.
    EXPECT_EQ(ReadText(planFile), "PlanName=Holiday\nFrameRate=0\nFrameCounter=0\nDirCounter=0\n");
}
