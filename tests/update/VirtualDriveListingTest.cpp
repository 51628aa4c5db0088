// The virtual digitizer's drive is found by the same lister as a real one, while it is
// mounted, also below a folder whose name has blanks.
#include "TempDir.h"

#include "VirtualDrive.h"
#include "update/RemovableVolumes.h"
#include "update/VirtualDriveLocation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>

namespace {

// Sets an environment variable for one test and restores it afterwards.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : m_name(name)
    {
        // Records whether the variable existed and its old value; the destructor then restores the
        // value or removes the variable. Nested instances undo in reverse order.
        if (const char* old = std::getenv(name))
            m_old = old, m_had = true;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable()
    {
        if (m_had)
            setenv(m_name, m_old.c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    std::string m_old;
    bool m_had = false;
};

bool Lists(const std::string& volume)
{
    // Reads the real system's mount table and sysfs, so the virtual drive must appear as a
    // genuinely mounted removable volume with a marker.
    const std::vector<std::string> drives = RemovableVolumes::ScannerDrivesOfThisSystem();
    return std::find(drives.begin(), drives.end(), volume) != drives.end();
}

TEST(VirtualDriveListingTest, MountedDriveIsAScannerDrive)
{
    TempDir work;
    const std::string base = work.File("virtual drive");
    // The base folder's name contains a blank, and the kind 6 scenario names it as the drive
    // folder, which BaseFolder must return unchanged.
    work.Write("scenario.ini", "[device]\nkind=6\n[drive]\nfolder = " + base + "\n");
    ScopedVariable on("LENSCORE_VIRTUAL_DIGITIZER", work.File("scenario.ini"));
    EXPECT_EQ(base, VirtualDriveLocation::BaseFolder());

    VirtualDrive drive(base);
    std::promise<int32_t> returned;
    ASSERT_TRUE(drive.Mount([&](int32_t version) { returned.set_value(version); }));
    EXPECT_TRUE(Lists(drive.VolumeFolder()));

    // Writing UpdateCancel.dat into the mounted volume makes the callback receive -1, after which
    // the volume no longer appears in the listing.
    std::ofstream(drive.VolumeFolder() + "/UpdateCancel.dat").close();
    auto version = returned.get_future();
    // The 60 second bound keeps the test from hanging if the callback never fires.
    ASSERT_EQ(std::future_status::ready, version.wait_for(std::chrono::seconds(60)));
    EXPECT_EQ(-1, version.get());
    EXPECT_FALSE(Lists(drive.VolumeFolder()));
}

TEST(VirtualDriveListingTest, FolderFollowsTheVirtualDigitizersRule)
{
    TempDir work;
    // The folder variable applies when the digitizer variable is "1", or names a scenario without
    // a drive folder; "0" turns the digitizer off, and BaseFolder then returns an empty string.
    ScopedVariable folder("LENSCORE_VIRTUAL_DRIVE_DIR", work.File("drives"));
    {
        ScopedVariable off("LENSCORE_VIRTUAL_DIGITIZER", "0");
        EXPECT_EQ("", VirtualDriveLocation::BaseFolder());
    }
    {
        ScopedVariable plain("LENSCORE_VIRTUAL_DIGITIZER", "1");
        EXPECT_EQ(work.File("drives"), VirtualDriveLocation::BaseFolder());
        EXPECT_EQ(VirtualDrive::DefaultBaseFolder(), VirtualDriveLocation::BaseFolder());
    }
    // The kind 7 scenario has no [drive] section, so the folder falls back to
    // LENSCORE_VIRTUAL_DRIVE_DIR.
    work.Write("no-drive.ini", "[device]\nkind=7\n");
    ScopedVariable scenario("LENSCORE_VIRTUAL_DIGITIZER", work.File("no-drive.ini"));
    EXPECT_EQ(work.File("drives"), VirtualDriveLocation::BaseFolder());
}

}  // namespace
