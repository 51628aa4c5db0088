#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "settings/AppPaths.h"
#include "plan/CurrentPlan.h"
#include "settings/Settings.h"
#include "TempDir.h"

namespace fs = std::filesystem;

namespace {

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
    void Touch(const std::string& sub, const std::string& name)
    {
        fs::create_directories(folder / sub);
        WriteText(folder / sub / name, "x");
    }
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
    EXPECT_EQ(ReadText(planFile), "PlanName=Holiday\nFrameRate=0\nFrameCounter=0\nDirCounter=0\n");
    EXPECT_FALSE(fs::exists(planFile + ".tmp"));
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
    loaded.SetPlanSaved(true);
    ASSERT_TRUE(loaded.LoadPlanFile(planFile));
    EXPECT_EQ(loaded.PlanName(), "Summer 1975");
    EXPECT_EQ(loaded.FrameRate(), 1);
    EXPECT_EQ(loaded.FrameCounter(), 1234);
    EXPECT_EQ(loaded.DirCounter(), 7);
    EXPECT_FALSE(loaded.PlanSaved());
    EXPECT_EQ(Global::g_paths.planFile, planFile);
}

TEST_F(PlanTest, MissingFileChangesNothing)
{
    StartPlan(plan);
    plan.SetFrameCounter(5);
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
    const std::vector<Case> cases = {
        {"empty", "", "", 0, 0},
        {"binary", std::string("\x00\xff\xfe\x01[\n=\x80\x81", 10), "", 0, 0},
        {"words for numbers", "PlanName=A\nFrameCounter=abc\nDirCounter=\n", "A", 0, 0},
        {"negative", "PlanName=B\nFrameCounter=-5\nDirCounter=-1\n", "B", 0, 0},
        {"out of range", "PlanName=C\nFrameCounter=99999999999\nDirCounter=5000\n", "C", 0, 0},
        {"inside a group", "[Plan]\nPlanName=D\nFrameCounter=4\n", "", 0, 0},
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
    fs::create_directory(planFile + ".tmp");  // the temporary file cannot be made
    plan.SetFrameCounter(11);
    EXPECT_FALSE(plan.SavePlanFile());
    EXPECT_FALSE(plan.FrameSaved() >= 0);
    EXPECT_EQ(ReadText(planFile), before);
}

TEST_F(PlanTest, LoadRaisesCountersPastFramesOnDisk)
{
    // plan.ini from before a crash: three frames, one folder
    WriteText(planFile, "PlanName=Holiday\nFrameRate=0\nFrameCounter=3\nDirCounter=1\n");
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
    ASSERT_TRUE(plan.LoadPlanFile(planFile));
    EXPECT_EQ(plan.FrameCounter(), 20);
    EXPECT_EQ(plan.DirCounter(), 5);
}

TEST_F(PlanTest, ContinuingAfterACrashNeverOverwritesAFrame)
{
    StartPlan(plan);
    ASSERT_TRUE(plan.SavePlanFile());
    ASSERT_TRUE(plan.OpenNextCaptureFolder());
    EXPECT_EQ(Global::g_paths.captureDir, (folder / "ImageData000").string());
    for (int i = 0; i < 4; ++i) {
        WriteText(folder / "ImageData000" / CurrentPlan::FrameFileName("Holiday", plan.FrameCounter()).ToStdString(),
                  "frame");
        EXPECT_EQ(plan.FrameSaved(), i + 1);
    }
    // the plan file is current after every frame
    CurrentPlan afterCrash;
    ASSERT_TRUE(afterCrash.LoadPlanFile(planFile));
    EXPECT_EQ(afterCrash.FrameCounter(), 4);
    EXPECT_EQ(afterCrash.DirCounter(), 1);

    // even a plan file that lags behind (written before the last frames) is caught up
    WriteText(planFile, "PlanName=Holiday\nFrameCounter=1\nDirCounter=0\n");
    ASSERT_TRUE(afterCrash.LoadPlanFile(planFile));
    ASSERT_TRUE(afterCrash.OpenNextCaptureFolder());
    EXPECT_EQ(Global::g_paths.captureDir, (folder / "ImageData001").string());
    EXPECT_EQ(afterCrash.FrameCounter(), 4);
    EXPECT_EQ(afterCrash.DirCounter(), 2);
    EXPECT_NE(ReadText(planFile).find("DirCounter=2"), std::string::npos);
}

TEST_F(PlanTest, CaptureFoldersWrapAndSourceFoldersFollowTheSetting)
{
    StartPlan(plan);
    Global::g_settings.debugSaveImage = 1;
    plan.SetDirCounter(999);
    ASSERT_TRUE(plan.OpenNextCaptureFolder());
    EXPECT_EQ(Global::g_paths.captureDir, (folder / "ImageData999").string());
    EXPECT_EQ(Global::g_paths.sourceDir, (folder / "ImageSource999").string());
    EXPECT_TRUE(fs::is_directory(folder / "ImageSource999"));
    EXPECT_EQ(plan.DirCounter(), 0);
}

TEST_F(PlanTest, OpeningAFolderFailsWithoutThePlanFolder)
{
    StartPlan(plan);
    Global::g_paths.planFile = (dir.Path() / "gone" / "plan.ini").string();
    EXPECT_FALSE(plan.OpenNextCaptureFolder());
    EXPECT_EQ(plan.DirCounter(), 0);
}

TEST_F(PlanTest, DeletePlanFramesRemovesTheCaptureFoldersOnly)
{
    for (bool keepSources : {false, true}) {
        Global::g_settings.debugSaveImage = keepSources ? 1 : 0;
        StartPlan(plan);
        ASSERT_TRUE(plan.SavePlanFile());
        for (int i = 0; i < 3; ++i) {
            Touch(CurrentPlan::CaptureFolderName(i).ToStdString(), "Holiday00000001.jpg");
            Touch(CurrentPlan::SourceFolderName(i).ToStdString(), "B00000001.jpg");
        }
        Touch("ImageData003", "Holiday00000009.jpg");  // beyond the counter: left alone
        plan.SetDirCounter(3);
        plan.SetFrameCounter(9);
        plan.DeletePlanFrames();
        EXPECT_EQ(plan.DirCounter(), 0);
        EXPECT_EQ(plan.FrameCounter(), 0);
        for (int i = 0; i < 3; ++i) {
            EXPECT_FALSE(fs::exists(folder / CurrentPlan::CaptureFolderName(i).ToStdString()));
            EXPECT_EQ(fs::exists(folder / CurrentPlan::SourceFolderName(i).ToStdString()), !keepSources);
        }
        EXPECT_TRUE(fs::exists(folder / "ImageData003"));
        EXPECT_TRUE(fs::exists(planFile));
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
    EXPECT_FALSE(plan.SavePlanFile());
    EXPECT_NE(ReadText(planFile).find("FrameCounter=42"), std::string::npos);
}

TEST(PlanNames, FoldersAndFrameFiles)
{
    EXPECT_EQ(CurrentPlan::CaptureFolderName(0), "ImageData000");
    EXPECT_EQ(CurrentPlan::CaptureFolderName(42), "ImageData042");
    EXPECT_EQ(CurrentPlan::SourceFolderName(999), "ImageSource999");
    EXPECT_EQ(CurrentPlan::FrameFileName("Holiday", 17), "Holiday00000017.jpg");
    EXPECT_EQ(CurrentPlan::FrameFileName("B", 123456789), "B123456789.jpg");
}
