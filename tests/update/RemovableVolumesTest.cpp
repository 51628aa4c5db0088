// The mount table parser and the removable-volume lister on fake tables and a fake sysfs
// tree laid out as the kernel lays it out: /sys/dev/block/<major:minor> links to the device,
// a partition sits in its disk's folder, USB devices below a "usb<N>" folder.
#include "TempDir.h"

#include "update/MountTable.h"
#include "update/RemovableVolumes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Strings = std::vector<std::string>;

// The table mixes entries that must be kept with lines the parser must drop: the "garbage line",
// an entry with no " - " separator, a device field with no colon, one whose minor part is a path,
// and the blank line. Only four of the nine lines survive, and they keep their order.
TEST(MountTableTest, ReadsFieldsPastOptionalOnesAndDecodesEscapes)
{
    const auto entries = MountTable::Parse(
        "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw,errors=remount-ro\n"
        "30 22 8:17 / /media/me/KADRIX\\040DRIVE rw,nosuid shared:20 master:3 - vfat /dev/sdb1 rw\n"
        "31 22 8:17 /in\\011side /mnt/back\\134slash\\012line rw - vfat /dev/sdb1 rw\n"
        "garbage line\n"
        "40 22 8:49 / /mnt/no-separator rw vfat /dev/sdd1 rw\n"
        "41 22 nodevice / /mnt/x rw - vfat /dev/sdd1 rw\n"
        "42 22 8:../../x / /mnt/y rw - vfat /dev/sdd1 rw\n"
        "\n"
        "50 22 0:45 / /run/user/1000 rw,nosuid - tmpfs tmpfs rw\n");
    // Index 3 is the tmpfs line, which shows that entries after dropped lines are still appended
    // in table order.
    ASSERT_EQ(4u, entries.size());
    EXPECT_EQ("8:2", entries[0].device);
    EXPECT_EQ("/", entries[0].mountPoint);
    EXPECT_EQ("ext4", entries[0].type);
    // Escapes in the mount point are decoded: \040 becomes a blank here, and in entry 2 \011, \134
    // and \012 become a tab, a backslash and a newline, in the root field as well as the mount
    // point.
    EXPECT_EQ("/media/me/KADRIX DRIVE", entries[1].mountPoint);
    EXPECT_EQ("/dev/sdb1", entries[1].source);
    EXPECT_EQ("/in\tside", entries[2].root);
    EXPECT_EQ("/mnt/back\\slash\nline", entries[2].mountPoint);
    EXPECT_EQ("0:45", entries[3].device);
    EXPECT_EQ("tmpfs", entries[3].type);
}

TEST(MountTableTest, KeepsBackslashesThatAreNoEscape)
{
    // Only a backslash followed by three octal digits is decoded; "\b", "\08" and a trailing "\1"
    // stay exactly as written.
    EXPECT_EQ("a\\b\\08\\1", MountTable::Unescape("a\\b\\08\\1"));
    EXPECT_EQ("x y", MountTable::Unescape("x\\040y"));
}

class RemovableVolumesTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The three device paths differ in their bus folder; a USB device is recognised by a
        // "usbN" folder among the ancestors of the resolved device, which usb2 and usb3 give and
        // ata1 does not.
        const std::string usb = "devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/";
        const std::string usbDisk = "devices/pci0000:00/0000:00:14.0/usb3/3-2/3-2:1.0/host7/target7:0:0/7:0:0:0/block/";
        const std::string ata = "devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/";
        // Each Disk call gives the removable flag and the major:minor number under which its
        // partition, or the disk itself, is linked.
        Disk(usb + "sdb", "1", "8:17", "sdb1");        // USB stick
        Disk(usbDisk + "sdc", "0", "8:33", "sdc1");    // USB hard disk: not removable, on USB
        Disk(ata + "sda", "0", "8:2", "sda2");         // internal disk
        Disk(usb + "sdd", "1", "8:49", "sdd1");        // USB stick without the marker
        // The card has no partition, so its 179:0 link points at the disk folder itself, which
        // holds the removable flag directly.
        Disk("devices/platform/soc/mmc_host/mmc0/mmc0:0001/block/mmcblk0", "1", "179:0", "");  // card, no partition
        // "vanished" is never created, so the table names a mount point whose folder is gone.
        // "nomarker" exists but gets no Kadrix.dat.
        for (const char* folder : {"media/KADRIX", "media/USB DISK", "internal", "bound", "again", "tmp", "nomarker"})
            fs::create_directories(work.Path() / folder);
        // Kadrix.dat marks a folder as a scanner drive; "internal" is marked too, to prove that a
        // marker alone does not make a volume a scanner drive.
        for (const char* folder : {"media/KADRIX", "media/KADRIX/sub", "media/USB DISK", "internal", "tmp"})
            Mark(folder);
        // "bound" carries its own marker, so it would be reported if the mount of the subfolder
        // /sub were not skipped.
        Mark("bound");
    }

    // The device folder is created with its removable flag. When a partition name is given, a
    // subfolder holding a "partition" file is added, and the dev/block/<number> link points at
    // whichever of the two is the mounted node.
    void Disk(const std::string& device, const char* removable, const std::string& number, const std::string& partition)
    {
        const fs::path disk = Sys() / device;
        fs::create_directories(disk);
        work.Write("sys/" + device + "/removable", std::string(removable) + "\n");
        fs::path node = disk;
        if (!partition.empty()) {
            node = disk / partition;
            work.Write("sys/" + device + "/" + partition + "/partition", "1\n");
        }
        fs::create_directories(Sys() / "dev/block");
        // The link is relative, as the kernel writes it: for 8:17 it reads
        // ../../devices/.../block/sdb/sdb1, which resolves from sys/dev/block back to the node.
        fs::create_symlink(fs::path("../..") / node.lexically_relative(Sys()), Sys() / "dev/block" / number);
    }
    void Mark(const std::string& folder) { work.Write(folder + "/Kadrix.dat", ""); }
    fs::path Sys() const { return work.Path() / "sys"; }
    std::string At(const std::string& folder) const { return (work.Path() / folder).string(); }
    // A mount point as the kernel writes it into the table.
    std::string Field(const std::string& folder) const
    {
        std::string field;
        for (char c : At(folder))
            field += c == ' ' ? std::string("\\040") : std::string(1, c);
        return field;
    }

    RemovableVolumes Lister(const std::string& table)
    {
        // Each call rewrites mountinfo, so a later Lister call replaces the earlier table.
        work.Write("mountinfo", table);
        return RemovableVolumes(work.File("mountinfo"), Sys().string());
    }

    std::string Table()
    {
        return "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
               "30 22 8:17 / " + Field("media/KADRIX") + " rw,nosuid shared:20 - vfat /dev/sdb1 rw\n"
               "31 22 8:17 /sub " + Field("bound") + " rw - vfat /dev/sdb1 rw\n"
               "32 22 8:17 / " + Field("again") + " rw - vfat /dev/sdb1 rw\n"
               "33 22 8:33 / " + Field("media/USB DISK") + " rw - exfat /dev/sdc1 rw\n"
               "34 22 8:2 / " + Field("internal") + " rw - ext4 /dev/sda2 rw\n"
               "35 22 179:0 / " + Field("vanished") + " rw - vfat /dev/mmcblk0 rw\n"
               "36 22 0:45 / " + Field("tmp") + " rw - tmpfs tmpfs rw\n"
               "37 22 8:49 / " + Field("nomarker") + " rw - vfat /dev/sdd1 rw\n";
    }

    TempDir work;
};

TEST_F(RemovableVolumesTest, RemovableMeansRemovableFlagOrUsbBus)
{
    // An empty table is enough here, since IsRemovable works from the device number and the sysfs
    // tree alone.
    const RemovableVolumes volumes = Lister("");
    EXPECT_TRUE(volumes.IsRemovable("8:17"));    // partition of a removable disk
    // sdc's flag is 0, but its device path lies below usb3, and that alone makes it removable.
    EXPECT_TRUE(volumes.IsRemovable("8:33"));    // on USB, flag 0
    EXPECT_TRUE(volumes.IsRemovable("179:0"));   // whole disk, flag 1
    EXPECT_FALSE(volumes.IsRemovable("8:2"));    // internal
    EXPECT_FALSE(volumes.IsRemovable("0:45"));   // no block device
}

TEST_F(RemovableVolumesTest, ListsEachRemovableVolumeOnceAtItsRoot)
{
    // The order follows the table. "vanished" is listed although its folder is missing, and
    // "nomarker" although it has no marker, because Removable does not look into the folders.
    EXPECT_EQ((Strings{At("media/KADRIX"), At("media/USB DISK"), At("vanished"), At("nomarker")}),
              Lister(Table()).Removable());
}

TEST_F(RemovableVolumesTest, ScannerDrivesAreMarkedRemovableVolumes)
{
    // ScannerDrives keeps only the removable volumes with a Kadrix.dat at their mount point;
    // "vanished" and "nomarker" drop out, and "internal" never qualified.
    EXPECT_EQ((Strings{At("media/KADRIX"), At("media/USB DISK")}), Lister(Table()).ScannerDrives());
}

TEST_F(RemovableVolumesTest, NothingWithoutATableOrSysfs)
{
    // With no mount table there is nothing to list; with a table but no sys folder, no device
    // number resolves as removable, so again nothing.
    EXPECT_TRUE(RemovableVolumes(work.File("missing"), Sys().string()).ScannerDrives().empty());
    work.Write("mountinfo", Table());
    EXPECT_TRUE(RemovableVolumes(work.File("mountinfo"), work.File("nosys")).ScannerDrives().empty());
}

}  // namespace
