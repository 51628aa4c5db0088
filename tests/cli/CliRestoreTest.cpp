/*
 * Runs kadrix-cli combine with --restore, and kadrix-cli restore, over synthetic frames with
 * weave, flicker and a speck. The tests check the movies or PNG files produced, the Restore key
 * saved in the plan and the reuse of restore-analysis.txt. FrameBytes snapshots are compared
 * before and after to show the frame files are never changed. MakePlan must run first, since every
 * test reads the plan and frames it writes.
 */
#include "MovieProbe.h"
#include "PlanOnDisk.h"
#include "RunProgram.h"
#include "TempDir.h"

#include "../restore/MadeSequence.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include <wx/image.h>

namespace fs = std::filesystem;

namespace {
const std::string kCli = std::string(KADRIX_BUILD_DIR) + "/kadrix-cli";

std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class CliRestoreTest : public ::testing::Test {
protected:
    // Textured frames with weave, flicker and a speck; frame 3 damaged, frame 5 missing.
    std::string MakePlan(int count)
    {
        for (int n = 0; n < count; ++n) {
            if (n == 5)
                continue;
            MadeFrame f;
            f.x = (n * 7 % 5) * 0.6;
            f.gain = n % 2 ? 0.92 : 1.05;
            if (n == 4)
                f.specks = {{30, 30, 3, 0}};
            STImage picture;
            Render(f, picture);
            // AddFrame creates the numbered file, and the rendered picture is then saved over it
            // at JPEG quality 95.
            const std::string path = plan.AddFrame(n, 8, 8);
            EXPECT_TRUE(picture.SaveJpeg(wxString::FromUTF8(path), 95, false)) << n;
        }
        const std::vector<uint8_t> good = ReadFileBytes(plan.FramePath(0));
        // Frame 3 is replaced by the first half of frame 0's bytes, so it cannot be decoded.
        plan.AddRawFrame(3, std::string(good.begin(), good.begin() + static_cast<long>(good.size() / 2)));
        const std::string path = plan.Folder() + "/plan.ini";
        std::ofstream(path) << "PlanName=reel\nFrameRate=0\nFrameCounter=" << count << "\nDirCounter=1\n";
        return path;
    }
    // Maps each file under the frame folder to its bytes; two equal snapshots mean no frame file
    // was added, removed or changed.
    std::map<std::string, std::vector<uint8_t>> FrameBytes() const
    {
        std::map<std::string, std::vector<uint8_t>> bytes;
        for (const auto& entry : fs::recursive_directory_iterator(plan.Folder() + "/ImageData000"))
            bytes[entry.path().string()] = ReadFileBytes(entry.path());
        return bytes;
    }
    // The analysis that combine keeps for later runs.
    std::string AnalysisPath() const { return plan.Folder() + "/restore-analysis.txt"; }

    PlanOnDisk plan;
};

TEST_F(CliRestoreTest, EveryFormatCombinesRestoredFramesAndLeavesTheFrameFilesAlone)
{
    const std::string planFile = MakePlan(10);
    const auto before = FrameBytes();
    struct Case {
        const char* format;
        const char* codec;
        const char* steps;
        const char* key;  // what the plan file keeps afterwards
    };
    const std::vector<Case> cases = {
        {"avi", "mjpeg", "all", "Restore=stabilize,deflicker,color,dust"},
        {"mp4", "h264", "dust,deflicker", "Restore=deflicker,dust"},
        {"mkv", "ffv1", "none", ""},
    };
    for (const Case& c : cases) {
        const ProgramResult run =
            RunProgram({kCli, "combine", planFile, "--format", c.format, "--size", "original", "--restore", c.steps});
        ASSERT_EQ(run.exitCode, 0) << c.format << run.err;
        // Ten positions, minus the damaged frame 3 and the missing frame 5, leave eight frames in
        // each movie.
        EXPECT_TRUE(IsPlayableMovie(plan.Folder() + "/reel." + c.format, {c.codec, 160, 120, 18, 8, "", ""})) << c.format;
        const std::string text = ReadText(planFile);
        // With a key, the first "Restore=" must start exactly where the key does; without one,
        // "Restore=" must not appear. Steps are saved in a fixed order, so "dust,deflicker" is
        // saved as "deflicker,dust" and "all" expands to the four steps.
        EXPECT_EQ(text.find("Restore="), *c.key ? text.find(c.key) : std::string::npos) << c.format << text;
    }
    EXPECT_EQ(FrameBytes(), before);
    EXPECT_TRUE(fs::exists(AnalysisPath()));
}

TEST_F(CliRestoreTest, TheAnalysisIsKeptForTheNextCombineAndMadeAgainWhenDamaged)
{
    const std::string planFile = MakePlan(8);
    ASSERT_EQ(RunProgram({kCli, "combine", planFile, "--size", "720p", "--restore", "deflicker"}).exitCode, 0);
    const std::string analysis = ReadText(AnalysisPath());
    ASSERT_FALSE(analysis.empty());
    // Appending a line damages the analysis, so the next combine must report "analysed again".
    std::ofstream(AnalysisPath(), std::ios::app) << "rubbish\n";
    const ProgramResult damaged = RunProgram({kCli, "combine", planFile, "--size", "720p", "--restore", "color"});
    ASSERT_EQ(damaged.exitCode, 0) << damaged.err;
    EXPECT_NE(damaged.err.find("analysed again"), std::string::npos) << damaged.err;
    // The rebuilt analysis matches the first one exactly, so the same frames give the same
    // analysis.
    EXPECT_EQ(ReadText(AnalysisPath()), analysis);
    const ProgramResult again = RunProgram({kCli, "combine", planFile, "--size", "720p", "--restore", "dust"});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.err.find("analysed again"), std::string::npos) << again.err;
}

TEST_F(CliRestoreTest, RestoreWritesNumberedPngFilesAndSaysWhichFramesWereLeftOut)
{
    const std::string planFile = MakePlan(7);
    const auto before = FrameBytes();
    const std::string out = plan.Folder() + "/restored";
    const ProgramResult run = RunProgram({kCli, "restore", planFile, "--frames", "1-5", "--out", out});
    // Of frames 1 to 5, only 1, 2 and 4 can be restored; leaving any out gives exit 1.
    EXPECT_EQ(run.exitCode, 1) << run.err;  // frames 3 and 5 cannot be restored
    for (int n : {1, 2, 4}) {
        wxImage png;
        char name[32];
        // Output files use the plan name plus an eight-digit frame number and a .png extension.
        std::snprintf(name, sizeof name, "/reel%08d.png", n);
        ASSERT_TRUE(png.LoadFile(out + name, wxBITMAP_TYPE_PNG)) << n;
        EXPECT_EQ(png.GetWidth(), 160);
    }
    EXPECT_FALSE(fs::exists(out + "/reel00000003.png"));
    for (const char* said : {"frame 3 is unreadable", "frame 5 is missing", "3 frames written, 2 left out"})
        EXPECT_NE(run.err.find(said), std::string::npos) << said << "\n" << run.err;
    EXPECT_EQ(FrameBytes(), before);

    // Frames 0 to 2 are all readable, so this run succeeds. The range 6 to 9 runs past the last
    // counted frame, 6, and exits with 1.
    EXPECT_EQ(RunProgram({kCli, "restore", planFile, "--frames", "0-2", "--out", out}).exitCode, 0);
    EXPECT_EQ(RunProgram({kCli, "restore", planFile, "--frames", "6-9", "--out", out}).exitCode, 1);
    // Usage mistakes exit with 2: no --out, --out without a folder, a reversed range, an unknown
    // step, or a range that is not numeric.
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {planFile}, {planFile, "--out"}, {planFile, "--out", out, "--frames", "5-2"},
             {planFile, "--out", out, "--restore", "sharpen"}, {planFile, "--out", out, "--frames", "x"}})
        EXPECT_EQ(RunProgram([&] {
                      std::vector<std::string> args = {kCli, "restore"};
                      args.insert(args.end(), bad.begin(), bad.end());
                      return args;
                  }())
                      .exitCode,
                  2)
            << bad.back();
}

}  // namespace
