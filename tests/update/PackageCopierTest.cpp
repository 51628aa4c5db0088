// The copy onto the scanner's drive: the package appears whole as "update.tar" or not at
// all, and every failure leaves an empty "UpdateCancel.dat" and no partial file.
#include "FakeDrive.h"
#include "ParamName.h"
#include "TestTar.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

namespace fs = std::filesystem;

namespace {

using Failure = PackageCopier::Failure;
using Strings = std::vector<std::string>;

// Each test gets a work folder holding package.tar and a marked drive folder named "drive" inside
// it.
class PackageCopierTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Bigger than one block of the copy, so a fault can strike between two blocks.
        std::vector<TarEntry> entries = UpdatePackageEntries("V2.010");
        // Three MiB of one byte value make the package span several copy blocks.
        entries.push_back({"firmware/big.bin", std::string(3 << 20, '\x33')});
        // An entry name that an extractor would place outside its folder: copied, never used.
        entries.push_back({"../../../evil/KX.ver", "MODELNAME=KADRIX\nVERSION=9.999\n"});
        package = TarArchive(entries);
        work.Write("package.tar", package);
    }
    // Each call makes a new copier over the same package path.
    PackageCopier Copier() const { return PackageCopier(work.File("package.tar")); }

    TempDir work;
    std::string package;
    // Declared after work, because it is built from work's path and members are constructed in
    // declaration order.
    FakeDrive drive{work, "drive"};
};

TEST_F(PackageCopierTest, PackageArrivesWholeUnderItsName)
{
    // An older update.tar already on the drive is expected to be replaced.
    work.Write("drive/update.tar", "an older package");
    const PackageCopier::Result result = Copier().CopyTo(drive.Root());
    EXPECT_TRUE(result.Succeeded());
    EXPECT_EQ(package, drive.Package());
    EXPECT_EQ((Strings{"update.tar"}), drive.Left());
    // The traversal entry is only copied, so nothing named "evil" appears beside or above the work
    // folder.
    EXPECT_FALSE(fs::exists(work.Path() / "evil"));
    EXPECT_FALSE(fs::exists(work.Path().parent_path() / "evil"));
}

TEST_F(PackageCopierTest, UpdateTarIsNeverSeenHalfWritten)
{
    PackageCopier copier = Copier();
    int blocks = 0;
    // Between blocks the copy is expected to be under update.part, with update.tar not yet there.
    copier.SetKeepGoing([&](uint64_t) {
        ++blocks;
        EXPECT_FALSE(drive.Has("update.tar")) << "visible after block " << blocks;
        EXPECT_TRUE(drive.Has("update.part"));
        return true;
    });
    EXPECT_TRUE(copier.CopyTo(drive.Root()).Succeeded());
    // The package is over 3 MiB, so at least three callbacks are expected.
    EXPECT_GE(blocks, 3);
    EXPECT_EQ(package, drive.Package());
}

struct FaultCase {
    const char* name;
    Failure failure;
    // Strikes after the first block; true to let the copy go on.
    std::function<bool(const TempDir&, const FakeDrive&)> strike;
};

void PrintTo(const FaultCase& c, std::ostream* out)
{
    *out << c.name;
}

// Each fault strikes once, on the first callback, then reports whether the copy may go on.
const FaultCase kFaults[] = {
    {"AbortedByThePerson", Failure::Stopped, [](const TempDir&, const FakeDrive&) { return false; }},
    {"PackageShrinks", Failure::PackageChanged,
     [](const TempDir& work, const FakeDrive&) {
         // The source becomes 1000 bytes long while part of it has already been copied.
         fs::resize_file(work.Path() / "package.tar", 1000);
         return true;
     }},
    {"PackageGrows", Failure::PackageChanged,
     [](const TempDir& work, const FakeDrive&) {
         // Five MiB more are appended to the source in the middle of the copy.
         std::ofstream(work.Path() / "package.tar", std::ios::app) << std::string(5 << 20, 'x');
         return true;
     }},
};

// The fault cases reuse the same fixture, so each starts with the same package and drive.
class PackageCopierFaultTest : public PackageCopierTest, public testing::WithParamInterface<FaultCase> {};

TEST_P(PackageCopierFaultTest, HalfWayFaultLeavesOnlyTheCancelMarker)
{
    PackageCopier copier = Copier();
    bool struck = false;
    // Only the first call strikes; later calls let the copy continue.
    copier.SetKeepGoing([&](uint64_t) {
        if (struck)
            return true;
        struck = true;
        return GetParam().strike(work, drive);
    });
    const PackageCopier::Result result = copier.CopyTo(drive.Root());
    EXPECT_EQ(GetParam().failure, result.failure);
    // No update.part or update.tar may be left beside the empty cancel marker.
    EXPECT_EQ((Strings{"UpdateCancel.dat"}), drive.Left());
    EXPECT_TRUE(drive.Cancelled());
    EXPECT_FALSE(PackageCopier::Describe(result).empty());
}

INSTANTIATE_TEST_SUITE_P(Faults, PackageCopierFaultTest, testing::ValuesIn(kFaults), ParamName());

TEST_F(PackageCopierTest, RefusedBeforeWritingWhenTheDriveIsTooSmall)
{
    PackageCopier copier = Copier();
    // The drive reports 1 MiB free, less than the package, so the copier should refuse before it
    // writes.
    copier.SetFreeSpace([](const std::string&, uint64_t& bytes) {
        bytes = 1 << 20;
        return true;
    });
    const PackageCopier::Result result = copier.CopyTo(drive.Root());
    EXPECT_EQ(Failure::NoSpace, result.failure);
    EXPECT_EQ(package.size(), result.needed);
    EXPECT_EQ(1u << 20, result.available);
    EXPECT_EQ((Strings{"UpdateCancel.dat"}), drive.Left());
    EXPECT_NE(std::string::npos, PackageCopier::Describe(result).find("free space"));
}

TEST_F(PackageCopierTest, PackageDeletedAfterItWasChosen)
{
    // The package is removed before CopyTo, so opening it should fail with ENOENT.
    fs::remove(work.Path() / "package.tar");
    const PackageCopier::Result result = Copier().CopyTo(drive.Root());
    EXPECT_EQ(Failure::PackageUnreadable, result.failure);
    EXPECT_EQ(ENOENT, result.error);
    EXPECT_EQ((Strings{"UpdateCancel.dat"}), drive.Left());
}

TEST_F(PackageCopierTest, DriveUnmountedWhileTheCopyRuns)
{
    PackageCopier copier = Copier();
    copier.SetKeepGoing([&](uint64_t) {
        // The whole drive folder disappears at the first block, so later writes fail and the test
        // expects it not to be created again.
        fs::remove_all(drive.root);
        return true;
    });
    const PackageCopier::Result result = copier.CopyTo(drive.Root());
    EXPECT_EQ(Failure::WriteFailed, result.failure);
    EXPECT_FALSE(fs::exists(drive.root));
}

}  // namespace
