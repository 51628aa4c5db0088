#include "MovieProbe.h"
#include "RunProgram.h"
#include "PlanOnDisk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {
const std::string kCli = std::string(KADRIX_BUILD_DIR) + "/kadrix-cli";

class CliCombineTest : public ::testing::Test {
protected:
    std::string WritePlan(int frameCounter, int dirCounter)
    {
        const std::string path = plan.Folder() + "/plan.ini";
        std::ofstream(path) << "PlanName=reel\nFrameRate=0\nFrameCounter=" << frameCounter
                            << "\nDirCounter=" << dirCounter << "\n";
        return path;
    }

    ProgramResult Combine(std::vector<std::string> args)
    {
        args.insert(args.begin(), {kCli, "combine"});
        return RunProgram(args);
    }

    static std::vector<std::string> Lines(const std::string& text)
    {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    PlanOnDisk plan;
};
}

TEST_F(CliCombineTest, PrintsEveryPartWrittenAndDeletesFramesWhenAsked)
{
    for (int n = 0; n < 3; ++n)
        plan.AddFrame(n, 64, 48);
    const std::string planFile = WritePlan(3, 1);
    const ProgramResult run =
        Combine({planFile, "--fps", "24", "--size", "720p", "--split", "1", "--delete-frames"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> expected = {plan.MoviePath("00"), plan.MoviePath("01"), plan.MoviePath("02")};
    ASSERT_EQ(Lines(run.out), expected);
    for (const std::string& movie : expected)
        EXPECT_TRUE(IsReadableMovie(movie, 1280, 720, 24, 1));
    EXPECT_FALSE(fs::exists(plan.Folder() + "/ImageData000"));
    std::ifstream saved(planFile);
    const std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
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
    fs::create_directory(plan.MoviePath());  // the movie cannot be created
    const ProgramResult blocked = Combine({WritePlan(1, 1), "--size", "720p"});
    EXPECT_NE(blocked.exitCode, 0);
    EXPECT_TRUE(blocked.out.empty());
    EXPECT_NE(blocked.err.find("Combine failed!"), std::string::npos) << blocked.err;

    EXPECT_EQ(Combine({plan.Folder() + "/missing.ini"}).exitCode, 1);
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {}, {"plan.ini", "--fps", "25"}, {"plan.ini", "--size", "4k"}, {"plan.ini", "--split", "0"},
             {"plan.ini", "--split", "-5"}, {"plan.ini", "--fps"}, {"a.ini", "b.ini"}})
        EXPECT_EQ(Combine(bad).exitCode, 2) << (bad.empty() ? "" : bad.back());
}
