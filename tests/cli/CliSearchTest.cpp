/*
 * Runs kadrix-cli search over JPEGs saved from SyntheticFilm and checks its output: one
 * tab-separated line per picture, in argument order, giving the path, a result number and four
 * rectangle numbers. An unreadable picture still gets a line, but the exit code becomes 1; option
 * mistakes exit with 2.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/STImage.h"
#include "SyntheticFilm.h"
#include "RunProgram.h"
#include "TempDir.h"

namespace {

ProgramResult RunCli(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), {std::string(KADRIX_BUILD_DIR) + "/kadrix-cli", "search"});
    return RunProgram(arguments);
}

void SaveFilm(SyntheticFilm& film, const std::string& path)
{
    STImage image;
    // The film's pixels are attached as an 8-bit, 3-channel image only for the JPEG save, then
    // detached.
    image.Attach(film.Pixels().data(), film.Width(), film.Height(), 8, 3);
    EXPECT_TRUE(image.SaveJpeg(path, 95, false));
    image.Detach();
}

}  // namespace

TEST(CliSearchTest, OneLinePerPictureWithResultAndRectangle)
{
    TempDir dir;
    SyntheticFilm centred;
    centred.Hole(972);
    SaveFilm(centred, dir.File("centred.jpg"));
    SyntheticFilm off;
    // The same film with the hole moved by 330 from the first picture's position.
    off.Hole(972 - 330);
    SaveFilm(off, dir.File("off.jpg"));
    SyntheticFilm empty;
    SaveFilm(empty, dir.File("empty.jpg"));

    const ProgramResult r = RunCli({"--dpi", "5400", "--hole", "1", "--format", "1", "--fresh", dir.File("centred.jpg"),
                                    dir.File("off.jpg"), dir.File("empty.jpg")});
    EXPECT_EQ(r.exitCode, 0);
    // Pictures whose search does not give result 2 report the rectangle "-1 -1 1 1".
    EXPECT_EQ(r.out, dir.File("centred.jpg") + "\t2\t391 542 1161 853\n" + dir.File("off.jpg") + "\t-5\t-1 -1 1 1\n" +
                         dir.File("empty.jpg") + "\t0\t-1 -1 1 1\n");
}

TEST(CliSearchTest, UnreadablePicturesAndBadOptions)
{
    TempDir dir;
    const ProgramResult missing = RunCli({dir.File("missing.jpg")});
    EXPECT_EQ(missing.exitCode, 1);
    // A picture that cannot be read is still listed, with result 0.
    EXPECT_EQ(missing.out, dir.File("missing.jpg") + "\t0\t-1 -1 1 1\n");
    EXPECT_EQ(RunCli({"--dpi"}).exitCode, 2);
    EXPECT_EQ(RunCli({"--format", "3", "x.jpg"}).exitCode, 2);
    EXPECT_EQ(RunCli({}).exitCode, 2);
}
