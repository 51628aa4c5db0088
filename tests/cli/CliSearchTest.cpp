#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "STImage.h"
#include "SyntheticFilm.h"
#include "TempDir.h"

namespace {

struct CommandResult {
    std::string out;
    int status = -1;
};

// Paths come from the test's own temporary folder; no shell text from outside.
CommandResult RunCli(const std::string& arguments)
{
    const std::string command = std::string(KADRIX_BUILD_DIR) + "/kadrix-cli search " + arguments + " 2>/dev/null";
    CommandResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    std::array<char, 512> buffer{};
    while (fgets(buffer.data(), buffer.size(), pipe))
        result.out += buffer.data();
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

void SaveFilm(SyntheticFilm& film, const std::string& path)
{
    STImage image;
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
    off.Hole(972 - 330);
    SaveFilm(off, dir.File("off.jpg"));
    SyntheticFilm empty;
    SaveFilm(empty, dir.File("empty.jpg"));

    const CommandResult r = RunCli("--dpi 5400 --hole 1 --format 1 --fresh " + dir.File("centred.jpg") + " " +
                                   dir.File("off.jpg") + " " + dir.File("empty.jpg"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, dir.File("centred.jpg") + "\t2\t391 542 1161 853\n" + dir.File("off.jpg") + "\t-5\t-1 -1 1 1\n" +
                         dir.File("empty.jpg") + "\t0\t-1 -1 1 1\n");
}

TEST(CliSearchTest, UnreadablePicturesAndBadOptions)
{
    TempDir dir;
    const CommandResult missing = RunCli(dir.File("missing.jpg"));
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, dir.File("missing.jpg") + "\t0\t-1 -1 1 1\n");
    EXPECT_EQ(RunCli("--dpi").status, 2);
    EXPECT_EQ(RunCli("--format 3 x.jpg").status, 2);
    EXPECT_EQ(RunCli("").status, 2);
}
