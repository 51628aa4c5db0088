// The package check as one table: what a package holds, the scanner's firmware and model,
// the person's answer, and what the check says and decides.
#include "RecordingPrompt.h"
#include "ParamName.h"
#include "TempDir.h"
#include "TestTar.h"

#include "update/CheckUpdatePackage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>

namespace fs = std::filesystem;

namespace {

// The scanner's current firmware; the question text shows it as version 2.003.
constexpr int k2003 = 0x2003;

// One row: the package bytes, the scanner's firmware and plus model, the prompt's answer, and what
// the check should return, tell, ask and caption.
struct PackageCase {
    const char* name;
    std::string bytes;      // the package file's content
    int firmware;
    // With plus set, the question is captioned "Lumivue KX+" and names the model "KADRIX+".
    bool plus;
    bool answer;            // to the not-newer question
    bool accepted;
    const char* told;       // the refusal, empty when none
    bool asked;
    const char* caption;    // of the refusal or the question
};

// ParamName names each instance after this text, for example ".../EqualAskedYes".
void PrintTo(const PackageCase& c, std::ostream* out)
{
    *out << c.name;
}

std::string Package(const std::string& version, const std::string& model = "KADRIX")
{
    return TarArchive(UpdatePackageEntries(version, model));
}

// 200 entries of 700 to 899 bytes each take a 512-byte header and 1024 bytes of padded data, so
// the version entry's header starts 307200 bytes in.
std::string FarDown()
{
    std::vector<TarEntry> entries;
    for (int i = 0; i < 200; ++i)
        entries.push_back({"firmware/block" + std::to_string(i) + ".bin", std::string(700 + i, char('a' + i % 26))});
    entries.push_back({"firmware/KX.ver", "MODELNAME=KADRIX\nVERSION=V2.004\n"});
    return TarArchive(entries);
}

// A version entry of the given size: the keys first, then comment lines.
std::string VersionEntryOf(size_t size)
{
    // The keys take 32 bytes; each pass adds a line of up to 80 bytes, the last one just long
    // enough, so 65536 and 65537 come out exact.
    std::string text = "MODELNAME=KADRIX\nVERSION=V2.004\n";
    while (text.size() < size)
        text += std::string(std::min<size_t>(size - text.size(), 80) - 1, ';') + "\n";
    return text;
}

// The package cut after this many bytes of its second entry's data.
std::string Cut(size_t keep)
{
    // Three 512-byte blocks cover the version entry's header and data and the firmware's header,
    // so Cut(1000) ends inside the 3000 firmware bytes and Cut(3072) keeps them padded but drops
    // the two closing zero blocks.
    const std::string whole = Package("V2.004");
    return whole.substr(0, 512 + 512 + 512 + keep);
}

const char kDamaged[] = "The update file is damaged or incomplete.";

// Fields in order: name, bytes, firmware, plus, answer, accepted, told, asked, caption.
const PackageCase kCases[] = {
    {"NewerWithFolderInFront", Package("V2.004"), k2003, false, false, true, "", false, ""},
    {"NewerWithoutV", Package("2.010"), k2003, false, false, true, "", false, ""},
    {"EntryAtTheTop", TarArchive({{"KX.ver", "MODELNAME=KADRIX\nVERSION=3.000\n"}}), k2003, false, false, true, "",
     false, ""},
    {"EntryFarDown", FarDown(), k2003, false, false, true, "", false, ""},
    {"EqualAskedYes", Package("2.003"), k2003, false, true, true, "", true, "Lumivue KX"},
    {"EqualAskedNo", Package("2.003"), k2003, false, false, false, "", true, "Lumivue KX"},
    {"TwoPointOneIsOlder", Package("2.1"), k2003, false, false, false, "", true, "Lumivue KX"},
    {"OlderOnPlusModel", Package("V1.900"), k2003, true, true, true, "", true, "Lumivue KX+"},
    {"ModelInLowerCase", Package("V2.004", "kadrix"), k2003, false, true, false, "Invalid model name: kadrix", false,
     "Message"},
    {"ModelMissing", TarArchive({{"KX.ver", "VERSION=V2.004\n"}}), k2003, false, true, false, "Invalid model name: ",
     false, "Message"},
    {"VersionWithoutPoint", Package("3"), k2003, false, true, false, "Invalid version: 3", false, "Message"},
    {"VersionMissing", TarArchive({{"KX.ver", "MODELNAME=KADRIX\n"}}), k2003, false, true, false, "Invalid version: ",
     false, "Message"},
    {"NoVersionEntry", TarArchive({{"firmware/image.bin", "data"}, {"firmware/KX.txt", "MODELNAME=KADRIX"}}), k2003,
     false, true, false, "Update signature is missing.", false, "Message"},
    {"EntryNameOnlyStartsAlike", TarArchive({{"KX.ver.bak", "MODELNAME=KADRIX\nVERSION=9.000\n"}}), k2003, false, true,
     false, "Update signature is missing.", false, "Message"},
    {"NotATar", std::string("PK\x03\x04 this is a zip, not a tar") + std::string(2000, 'x'), k2003, false, true, false,
     "Update signature is missing.", false, "Message"},
    {"EmptyFile", "", k2003, false, true, false, "The update file is empty.", false, "Message"},
    // The whole archive is read: a cut or broken one never reaches the scanner.
    {"CutInsideTheFirmware", Cut(1000), k2003, false, true, false, kDamaged, false, "Message"},
    {"CutAtTheEndOfTheFirmware", Cut(3072), k2003, false, true, false, kDamaged, false, "Message"},
    {"BrokenHeaderAfterTheVersion",
     TarArchive({{"firmware/KX.ver", "MODELNAME=KADRIX\nVERSION=V2.004\n"}}).substr(0, 1024) + std::string(512, 'x') +
         std::string(1024, '\0'),
     k2003, false, true, false, kDamaged, false, "Message"},
    {"CutBeforeTheVersion", TarArchive({{"firmware/image.bin", std::string(3000, 'z')}, {"KX.ver", "VERSION=2.004"}})
                                .substr(0, 2048),
     k2003, false, true, false, "Update signature is missing.", false, "Message"},
    // The scanner reads a version entry of at most 64 KiB.
    {"VersionEntryOf64KiB", TarArchive({{"KX.ver", VersionEntryOf(65536)}}), k2003, false, false, true, "", false, ""},
    {"VersionEntryOverThat", TarArchive({{"KX.ver", VersionEntryOf(65537)}}), k2003, false, true, false,
     "The update file's version entry \"KX.ver\" is too large (more than 64 KiB).", false, "Message"},
    // Nothing is extracted, so an entry that points outside any folder is just a name.
    {"TraversalEntryName", TarArchive({{"../../../../tmp/KX.ver", "MODELNAME=KADRIX\nVERSION=V2.004\n"}}), k2003, false,
     false, true, "", false, ""},
};

class CheckUpdatePackageTest : public testing::TestWithParam<PackageCase> {
protected:
    // A fresh folder per case, removed with the package afterwards.
    TempDir work;
};

TEST_P(CheckUpdatePackageTest, DecidesAndTellsAsThePersonSeesIt)
{
    const PackageCase& c = GetParam();
    // The package sits in its own subfolder, so the final count of two entries is exactly that
    // subfolder and the package.
    work.Write("pick/package.tar", c.bytes);
    RecordingPrompt prompt(c.answer);
    EXPECT_EQ(c.accepted, CheckUpdatePackage(wxString::FromUTF8(work.File("pick/package.tar")), c.firmware, c.plus, prompt));
    // An empty told string means no refusal is expected.
    if (*c.told) {
        ASSERT_EQ(1u, prompt.told.size());
        EXPECT_EQ(c.told, prompt.told[0]);
    } else {
        // The message is only evaluated when the expectation fails, so told[0] is read only when
        // something was told.
        EXPECT_TRUE(prompt.told.empty()) << prompt.told[0];
    }
    EXPECT_EQ(c.asked, !prompt.asked.empty());
    // Rows with neither a refusal nor a question leave the caption empty and unchecked.
    if (*c.caption) {
        ASSERT_EQ(1u, prompt.captions.size());
        EXPECT_EQ(c.caption, prompt.captions[0]);
    }
    // The check only reads: the folder holds its own folder and the package, nothing else.
    EXPECT_EQ(2, std::distance(fs::recursive_directory_iterator(work.Path()), fs::recursive_directory_iterator()));
}

// Each row becomes its own test, named through ParamName.
INSTANTIATE_TEST_SUITE_P(Packages, CheckUpdatePackageTest, testing::ValuesIn(kCases), ParamName());

TEST(CheckUpdatePackageQuestion, NamesModelAndBothVersions)
{
    TempDir work;
    work.Write("package.tar", Package("V2.003"));
    // The same package is asked about for both models; only the model name in the question
    // changes.
    for (const bool plus : {false, true}) {
        // Declining the question makes the check return false.
        RecordingPrompt prompt(false);
        EXPECT_FALSE(CheckUpdatePackage(wxString::FromUTF8(work.File("package.tar")), k2003, plus, prompt));
        ASSERT_EQ(1u, prompt.asked.size());
        EXPECT_EQ(std::string("The version is not newer than the current one, do you want to update ? \n\n") +
                      "Model Name: " + (plus ? "KADRIX+" : "KADRIX") + " \nUpdate Version: 2.003 \nCurrent Version: 2.003 \n",
                  prompt.asked[0]);
    }
}

TEST(CheckUpdatePackageFile, RefusesWhatIsNoPackageFile)
{
    TempDir work;
    // A folder whose name looks like a package.
    fs::create_directories(work.Path() / "folder.tar");
    const struct {
        std::string path;
        const char* told;
    } cases[] = {
        {work.File("folder.tar"), "The update file is not a regular file."},
        {work.File("gone.tar"), "The update file cannot be read."},
        {"/dev/null", "The update file is not a regular file."},
    };
    // "gone.tar" is never created, and /dev/null is a device, not a regular file.
    for (const auto& c : cases) {
        RecordingPrompt prompt(true);
        EXPECT_FALSE(CheckUpdatePackage(wxString::FromUTF8(c.path), k2003, false, prompt)) << c.path;
        ASSERT_EQ(1u, prompt.told.size()) << c.path;
        EXPECT_EQ(c.told, prompt.told[0]);
    }
}

}  // namespace
