// kadrix-cli update on the virtual digitizer: the package check as a terminal shows it, the
// scanner in update mode, its drive, the copy and the scanner's return with the package's
// version; refusals and failures end with a non-zero exit.
#include "ParamName.h"
#include "RunProgram.h"
#include "TempDir.h"
#include "TestTar.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

namespace {

struct UpdateCase {
    const char* name;
    std::string package;      // file content
    bool plus;
    bool yes;
    int exitCode;
    const char* said;         // a line the run prints
    const char* after;        // the version printed after the update, empty: none
    const char* faults = "";  // the virtual digitizer's [faults]
};

void PrintTo(const UpdateCase& c, std::ostream* out)
{
    *out << c.name;
}

const char kSucceeded[] = "Firmware upgrade has succeeded, please restart the scanner by double-pressing the power "
                          "button and click \"OK\" to close the Lumivue KX program.";
const char kSucceededPlus[] = "Firmware upgrade has succeeded, please restart the scanner by double-pressing the "
                              "power button and click \"OK\" to close the Lumivue KX+ program.";

std::string CutPackage()
{
    const std::string whole = TarArchive(UpdatePackageEntries("V2.010"));
    return whole.substr(0, whole.size() - 2048);
}

std::string LargeVersionEntry()
{
    return TarArchive({{"firmware/KX.ver", "MODELNAME=KADRIX\nVERSION=V2.010\n" + std::string(70000, '#') + "\n"}});
}

const UpdateCase kCases[] = {
    {"Newer", TarArchive(UpdatePackageEntries("V2.010")), false, false, 0, kSucceeded, "2.010"},
    {"OlderWithYesOnPlusModel", TarArchive(UpdatePackageEntries("2.1")), true, true, 0, kSucceededPlus, "2.001"},
    {"OlderWithoutTerminal", TarArchive(UpdatePackageEntries("2.1")), false, false, 1,
     "no (no terminal to ask; --yes installs it anyway)", ""},
    {"WrongModel", TarArchive(UpdatePackageEntries("V9.000", "KADRIX+")), false, true, 1, "Invalid model name: KADRIX+",
     ""},
    {"NoPackage", std::string(4000, 'x'), false, true, 1, "Update signature is missing.", ""},
    {"CutArchive", CutPackage(), false, false, 1, "The update file is damaged or incomplete.", ""},
    {"VersionEntryOver64KiB", LargeVersionEntry(), false, false, 1,
     "The update file's version entry \"KX.ver\" is too large (more than 64 KiB).", ""},
    {"RefusedUpdateMode", TarArchive(UpdatePackageEntries("V2.010")), false, false, 1,
     "The digitizer did not enter update mode. Nothing was changed.", "", "update_refuse=1"},
    // The loader reads the version text as it stands and finds none: the old firmware stays.
    {"LoaderFindsNoVersion", TarArchive(UpdatePackageEntries("\"2.010\"")), false, false, 1,
     "The update package was delivered to the digitizer, but the digitizer came back with firmware 2.003 instead of "
     "2.010: the new firmware was not installed.",
     "2.003"},
};

class CliUpdateTest : public testing::TestWithParam<UpdateCase> {
protected:
    ProgramResult Run(const UpdateCase& c)
    {
        work.Write("package.tar", c.package);
        work.Write("scenario.ini", std::string("[device]\nkind=6\nfirmware=0x2003\nplus=") + (c.plus ? "1" : "0") +
                                       "\n[timing]\nrate=fast\n[drive]\nfolder=" + work.File("drive") +
                                       "\n[faults]\n" + c.faults + "\n");
        std::vector<std::string> argv = {"env", "XDG_CONFIG_HOME=" + work.File("config"), KADRIX_BUILD_DIR "/kadrix-cli",
                                         "update", work.File("package.tar"),
                                         "--virtual-digitizer=" + work.File("scenario.ini")};
        if (c.yes)
            argv.push_back("--yes");
        return RunProgram(argv);
    }
    static bool Says(const std::string& out, const std::string& line)
    {
        return ("\n" + out).find("\n" + line + "\n") != std::string::npos;
    }

    TempDir work;
};

TEST_P(CliUpdateTest, TellsTheVersionsAndTheOutcome)
{
    const UpdateCase& c = GetParam();
    const ProgramResult result = Run(c);
    EXPECT_EQ(c.exitCode, result.exitCode) << result.out << result.err;
    EXPECT_TRUE(Says(result.out, "firmware before\t2.003")) << result.out;
    EXPECT_TRUE(Says(result.out, c.said)) << result.out;
    if (*c.after) {
        EXPECT_TRUE(Says(result.out, std::string("firmware after\t") + c.after)) << result.out;
        // The scanner took the package and left update mode: its drive is gone.
        EXPECT_FALSE(std::filesystem::exists(work.Path() / "drive/mountinfo"));
    } else {
        EXPECT_EQ(std::string::npos, result.out.find("firmware after")) << result.out;
        // Refused before update mode: the scanner never became a drive.
        EXPECT_FALSE(std::filesystem::exists(work.Path() / "drive"));
    }
}

INSTANTIATE_TEST_SUITE_P(Packages, CliUpdateTest, testing::ValuesIn(kCases), ParamName());

TEST(CliUpdateArguments, MistakesAreUsageErrors)
{
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"update"}, {"update", "a.tar", "b.tar"}, {"update", "a.tar", "--force"}}) {
        std::vector<std::string> argv = {KADRIX_BUILD_DIR "/kadrix-cli"};
        argv.insert(argv.end(), args.begin(), args.end());
        EXPECT_EQ(2, RunProgram(argv).exitCode) << args.size();
    }
}

}  // namespace
