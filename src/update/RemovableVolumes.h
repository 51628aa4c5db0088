// The mounted removable volumes, and among them the scanner's drive: in update mode the
// scanner shows up as a removable drive holding "Kadrix.dat" in its root. A volume counts
// as removable when its block device's disk says removable = 1 in sysfs or sits on the USB
// bus (USB hard disks say 0). The mount table and the sysfs root are given, so tests and
// the virtual digitizer can bring tables of their own.
#pragma once

#include <string>
#include <vector>

class RemovableVolumes {
public:
    static constexpr const char* kMarker = "Kadrix.dat";

    explicit RemovableVolumes(std::string mountTable = "/proc/self/mountinfo", std::string sysRoot = "/sys");

    // The mount points of whole removable volumes, each device once, in the table's order.
    // Bind mounts of a folder inside a volume are not the volume's root and are left out.
    std::vector<std::string> Removable() const;
    // Those holding the marker file in their root.
    std::vector<std::string> ScannerDrives() const;
    // The block device "major:minor" is removable or on the USB bus.
    bool IsRemovable(const std::string& device) const;

    // The scanner drives of this computer, the virtual digitizer's drive included while it
    // is switched on and in update mode.
    static std::vector<std::string> ScannerDrivesOfThisSystem();

private:
    std::string m_mountTable;
    std::string m_sysRoot;
};
