/*
 * Lists the mounted volumes of one mount table, keeps those whose block device the sysfs tree
 * reports as removable or places below a USB host controller, and narrows them to scanner drives
 * by the marker file in their root. Removable walks the table and asks IsRemovable for each
 * device; ScannerDrives filters that list. Both tables are paths held by the instance, so
 * ScannerDrivesOfThisSystem reads the real ones and then a simulated pair under the virtual drive
 * folder.
 */
#include "update/RemovableVolumes.h"

#include "update/MountTable.h"
#include "update/VirtualDriveLocation.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// An unreadable or missing file yields an empty string, which never equals "1", so a disk without
// a "removable" attribute is not counted as removable by that test.
std::string FirstLine(const fs::path& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// A sysfs device path below a USB host controller passes a folder "usb<N>".
bool OnUsbBus(const fs::path& relativeDevicePath)
{
    // Each path component is tested alone: "usb2" matches, while "usb" (no digits) and "usbmon" (a
    // letter after "usb") do not.
    for (const fs::path& part : relativeDevicePath) {
        const std::string name = part.string();
        if (name.size() > 3 && name.compare(0, 3, "usb") == 0 &&
            name.find_first_not_of("0123456789", 3) == std::string::npos)
            return true;
    }
    return false;
}

}  // namespace

RemovableVolumes::RemovableVolumes(std::string mountTable, std::string sysRoot)
    : m_mountTable(std::move(mountTable)), m_sysRoot(std::move(sysRoot))
{
}

bool RemovableVolumes::IsRemovable(const std::string& device) const
{
    std::error_code error;
    // The root is resolved so that the relative path taken from the resolved device node below has
    // no link components above it; an unresolvable root makes every device non-removable.
    const fs::path root = fs::canonical(m_sysRoot, error);
    if (error)
        return false;
    // /sys/dev/block/<major:minor> links to the device; a partition's disk is its parent.
    const fs::path node = fs::canonical(root / "dev" / "block" / device, error);
    if (error)
        return false;
    // A partition's folder holds a "partition" attribute and sits inside its disk's folder, e.g.
    // ".../sda/sda1" for 8:1, so the "removable" attribute is read from ".../sda".
    const fs::path disk = fs::exists(node / "partition", error) ? node.parent_path() : node;
    if (FirstLine(disk / "removable") == "1")
        return true;
    return OnUsbBus(node.lexically_relative(root));
}

std::vector<std::string> RemovableVolumes::Removable() const
{
    std::vector<MountTable::Entry> entries;
    if (!MountTable::Read(m_mountTable, entries))
        return {};
    std::vector<std::string> volumes;
    std::set<std::string> seen;
    for (const MountTable::Entry& entry : entries) {
        // A root other than "/" means the mount shows a subfolder of the file system, as a bind
        // mount does; only the first whole mount of each device is kept.
        if (entry.root != "/" || seen.count(entry.device) || !IsRemovable(entry.device))
            continue;
        seen.insert(entry.device);
        volumes.push_back(entry.mountPoint);
    }
    return volumes;
}

std::vector<std::string> RemovableVolumes::ScannerDrives() const
{
    std::vector<std::string> drives;
    for (const std::string& volume : Removable()) {
        std::error_code error;
        // An error while checking counts as no marker, and a folder with the marker's name does
        // not count.
        if (fs::is_regular_file(fs::path(volume) / kMarker, error))
            drives.push_back(volume);
    }
    return drives;
}

std::vector<std::string> RemovableVolumes::ScannerDrivesOfThisSystem()
{
    std::vector<std::string> drives = RemovableVolumes().ScannerDrives();
    const std::string virtualDrive = VirtualDriveLocation::BaseFolder();
    if (!virtualDrive.empty()) {
        // The simulated drives are appended after the real ones.
        const RemovableVolumes simulated(virtualDrive + "/mountinfo", virtualDrive + "/sys");
        for (const std::string& drive : simulated.ScannerDrives())
            drives.push_back(drive);
    }
    return drives;
}
