// The reel on disk: the truth file reads back as written and refuses what it cannot
// trust, a folder of pictures is filmed in name order, and kadrix-reel leaves a plan
// folder as a capture does.
#include "PictureFiles.h"
#include "ReelSettings.h"
#include "RunProgram.h"
#include "TempDir.h"
#include "TruthFile.h"
#include "VirtualReel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Builds the truth of a 200x150 "scenes" reel with weave, dust, scratch, fade and flicker all set,
// so the truth of its 150 frames carries nonzero values of every kind for the save and load round
// trip below.
ReelTruth SampleTruth()
{
    ReelSettings settings;
    settings.content = "scenes";
    settings.weave = 3;
    settings.dust = 5;
    settings.scratch = true;
    settings.fade = 0.7;
    settings.flicker = 9;
    std::string problem;
    auto reel = VirtualReel::Create(settings, 200, 150, &problem);
    ReelTruth truth{200, 150, {}};
    for (int f = 0; f < 150; ++f)
        truth.frames.push_back(reel->Truth(f));
    return truth;
}

// Save writes the truth to a text file and Load reads it back; each FrameTruth is compared with
// its own operator==, so any value that does not come back exactly fails here.
TEST(ReelFilesTest, TruthReadsBackExactly)
{
    TempDir dir;
    const ReelTruth truth = SampleTruth();
    const std::string path = dir.File("truth.txt");
    ASSERT_TRUE(TruthFile::Save(path, truth));
    ReelTruth back;
    std::string problem;
    ASSERT_TRUE(TruthFile::Load(path, &back, &problem)) << problem;
    EXPECT_EQ(back.width, 200);
    EXPECT_EQ(back.height, 150);
    ASSERT_EQ(back.frames.size(), truth.frames.size());
    for (size_t i = 0; i < truth.frames.size(); ++i)
        EXPECT_EQ(back.frames[i], truth.frames[i]) << "frame " << i;
}

// Parse reads from a stream. The good frame line has 13 leading values, then a speck count of 1
// and four values for that speck. "speck missing" keeps those four values but claims 2 specks, and
// "extra values" puts a value after a count of 0. "bad cut flag" puts 5 where the good line has 1.
TEST(ReelFilesTest, TruthThatCannotBeTrustedIsRefused)
{
    const std::string good = "kadrix-reel-truth 1\nsize 10 8\n# comment\n0 0 1 0.5 -0.5 0 0.5 1 0 0 1 0 -1 1 3 4 1.5 0\n";
    struct Case {
        const char* name;
        std::string text;
        bool ok;
    };
    const Case cases[] = {
        {"good", good, true},
        {"other version", "kadrix-reel-truth 2\nsize 10 8\n", false},
        {"not a truth file", "PlanName=x\n", false},
        {"no size", "kadrix-reel-truth 1\n0 0 1 0 0 0 0 1 0 0 1 0 -1 0\n", false},
        {"short line", "kadrix-reel-truth 1\nsize 10 8\n0 0 1 0.5\n", false},
        {"speck missing", "kadrix-reel-truth 1\nsize 10 8\n0 0 1 0 0 0 0 1 0 0 1 0 -1 2 3 4 1.5 0\n", false},
        {"extra values", "kadrix-reel-truth 1\nsize 10 8\n0 0 1 0 0 0 0 1 0 0 1 0 -1 0 7\n", false},
        {"bad cut flag", "kadrix-reel-truth 1\nsize 10 8\n0 0 5 0 0 0 0 1 0 0 1 0 -1 0\n", false},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.text);
        ReelTruth truth;
        // A width that no parse would produce, so a refused text can be shown to leave the output
        // untouched.
        truth.width = 99;
        std::string problem;
        EXPECT_EQ(TruthFile::Parse(in, &truth, &problem), c.ok) << c.name;
        // The problem text is filled exactly when parsing fails.
        EXPECT_EQ(problem.empty(), c.ok) << c.name;
        if (!c.ok) {
            EXPECT_EQ(truth.width, 99) << c.name << ": nothing half-read is returned";
        }
    }
}

// Fills an image of one colour, writing the packed R, G, B bytes of each pixel after Resize has
// sized the buffer.
RgbImage Flat(int w, int h, uint8_t r, uint8_t g, uint8_t b)
{
    RgbImage image;
    image.Resize(w, h);
    for (size_t i = 0; i < image.pixels.size(); i += 3) {
        image.pixels[i] = r;
        image.pixels[i + 1] = g;
        image.pixels[i + 2] = b;
    }
    return image;
}

// The names sort as a, b, c, whatever their extension or its case: a.jpg is red, b.png green and
// c.PNG blue. notes.txt is not a picture and is skipped, and frame 3 starts the folder again. JPEG
// at quality 95 is lossy, hence the tolerance of 8 below.
TEST(ReelFilesTest, AFolderIsFilmedInNameOrderAndStartsAgain)
{
    TempDir dir;
    ASSERT_TRUE(PictureFiles::WritePng(dir.File("b.png"), Flat(64, 48, 0, 200, 0)));
    ASSERT_TRUE(PictureFiles::WriteJpeg(dir.File("a.jpg"), Flat(64, 48, 200, 0, 0), 95));
    ASSERT_TRUE(PictureFiles::WritePng(dir.File("c.PNG"), Flat(64, 48, 0, 0, 200)));
    std::ofstream(dir.File("notes.txt")) << "not a picture";
    ReelSettings settings;
    settings.content = dir.Path().string();
    std::string problem;
    auto reel = VirtualReel::Create(settings, 32, 24, &problem);
    ASSERT_TRUE(reel) << problem;
    // For each frame, the channel index that must read about 200 while the other two read about 0.
    const int expected[] = {0, 1, 2, 0};  // red, green, blue, red again
    for (int f = 0; f < 4; ++f) {
        RgbImage picture;
        ASSERT_TRUE(reel->Render(f, VirtualReel::Look::Faulted, &picture));
        ASSERT_EQ(picture.width, 32);
        // The pixel at (16, 12), the centre of the 32x24 picture, away from any edge effects of
        // scaling from 64x48.
        const uint8_t* middle = picture.Row(12) + 16 * 3;
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(middle[c], c == expected[f] ? 200 : 0, 8) << "frame " << f << " channel " << c;
    }
    // A folder with no usable picture is refused with a message naming the accepted formats, and
    // so is a content path that does not exist.
    TempDir empty;
    settings.content = empty.Path().string();
    EXPECT_FALSE(VirtualReel::Create(settings, 32, 24, &problem));
    EXPECT_NE(problem.find("no JPEG or PNG"), std::string::npos) << problem;
    settings.content = dir.File("missing.mp4");
    EXPECT_FALSE(VirtualReel::Create(settings, 32, 24, &problem));
}

std::string Tool()
{
    // KADRIX_BUILD_DIR is set at build time, so the test runs the tool it was built with.
    return std::string(KADRIX_BUILD_DIR) + "/kadrix-reel";
}

// The plan is given as dir/holiday, yet plan.ini, ImageData000, Clean and truth.txt are all looked
// for in dir itself, with "holiday" as the plan name and the prefix of each file name.
TEST(ReelFilesTest, KadrixReelLeavesAPlanFolderAsACaptureDoes)
{
    TempDir dir;
    const std::string plan = dir.File("holiday");
    const ProgramResult result =
        RunProgram({Tool(), "--plan", plan, "--frames", "12", "--size", "96x72", "--clean", "--dust=4", "--weave=2"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string ini = ReadWholeFile(dir.File("plan.ini"));
    EXPECT_NE(ini.find("PlanName=holiday\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("FrameCounter=12\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("DirCounter=1\n"), std::string::npos) << ini;
    // Only the first and last frame are checked. Names are the prefix plus an eight-digit number,
    // e.g. frame 11 is holiday00000011: a JPEG in ImageData000 and a PNG in Clean.
    for (int n : {0, 11}) {
        char name[32];
        std::snprintf(name, sizeof name, "holiday%08d", n);
        RgbImage frame, clean;
        ASSERT_TRUE(PictureFiles::Read(dir.File(std::string("ImageData000/") + name + ".jpg"), &frame)) << name;
        ASSERT_TRUE(PictureFiles::Read(dir.File(std::string("Clean/") + name + ".png"), &clean)) << name;
        EXPECT_EQ(frame.width, 96);
        EXPECT_EQ(clean.height, 72);
    }
    // A thirteenth frame must not exist, so exactly --frames pictures are written.
    EXPECT_FALSE(FileExists(dir.File("ImageData000/holiday00000012.jpg")));
    ReelTruth truth;
    std::string problem;
    ASSERT_TRUE(TruthFile::Load(dir.File("truth.txt"), &truth, &problem)) << problem;
    EXPECT_EQ(truth.frames.size(), 12u);
    EXPECT_EQ(truth.width, 96);

    // A folder that holds a plan is never written over.
    const std::string before = ReadWholeFile(dir.File("ImageData000/holiday00000000.jpg"));
    // A second run aimed at the same plan must fail with a message and leave the first run's
    // picture byte for byte as it was.
    const ProgramResult again = RunProgram({Tool(), "--plan", plan, "--frames", "3", "--seed=9"});
    EXPECT_NE(again.exitCode, 0);
    EXPECT_NE(again.err.find("already holds a plan"), std::string::npos) << again.err;
    EXPECT_EQ(ReadWholeFile(dir.File("ImageData000/holiday00000000.jpg")), before);
}

TEST(ReelFilesTest, KadrixReelRefusesWhatItCannotUse)
{
    TempDir dir;
    // Each list is refused: no --plan, a negative weave, a size not in WxH form, or an unknown
    // option.
    for (std::vector<std::string> args : {std::vector<std::string>{"--frames", "3"},
                                         {"--plan", dir.File("a"), "--weave=-2"},
                                         {"--plan", dir.File("a"), "--size", "10"},
                                         {"--plan", dir.File("a"), "--colour=red"}}) {
        // The tool goes in as argv[0], so args[1] and args[2] in the failure message are the first
        // two options.
        args.insert(args.begin(), Tool());
        const ProgramResult result = RunProgram(args);
        // Every refusal exits with 2 and prints the usage text.
        EXPECT_EQ(result.exitCode, 2) << args[1] << " " << args[2];
        EXPECT_NE(result.err.find("usage: kadrix-reel"), std::string::npos);
    }
    // None of the refused runs may leave a plan file behind.
    EXPECT_FALSE(FileExists(dir.File("plan.ini")));
}

}  // namespace
