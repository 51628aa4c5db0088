// The mount table on any text: the line parser with its octal escapes, then the removable
// volume lister joining each device number to a fake sysfs tree with one removable disk
// ("8:16") and its partition ("8:17"). A device field must never lead outside that tree.
#include "FuzzInput.h"

#include "update/MountTable.h"
#include "update/RemovableVolumes.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {
// /sys/dev/block/<major:minor> links to the device; the partition sits in its disk's folder.
std::string FakeSysfs()
{
    const fs::path root = fs::path(FuzzInput::Folder()) / "sys";
    const fs::path disk = root / "devices" / "pci0000:00" / "block" / "sdb";
    fs::create_directories(disk / "sdb1");
    fs::create_directories(root / "dev" / "block");
    std::ofstream(disk / "removable") << "1\n";
    std::ofstream(disk / "sdb1" / "partition") << "1\n";
    std::error_code ignored;
    fs::create_directory_symlink("../../devices/pci0000:00/block/sdb", root / "dev" / "block" / "8:16", ignored);
    fs::create_directory_symlink("../../devices/pci0000:00/block/sdb/sdb1", root / "dev" / "block" / "8:17", ignored);
    return root.string();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string sysRoot = FakeSysfs();
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<MountTable::Entry> entries = MountTable::Parse(text);
    for (const MountTable::Entry& entry : entries) {
        if (entry.device.find_first_not_of("0123456789:") != std::string::npos)
            std::abort();
    }
    const std::string table = FuzzInput::WriteFile("mountinfo", data, size);
    // Only the fake disk and its partition are removable, and only whole volumes count.
    for (const std::string& volume : RemovableVolumes(table, sysRoot).Removable()) {
        const bool listed = std::any_of(entries.begin(), entries.end(), [&](const MountTable::Entry& entry) {
            return entry.mountPoint == volume && entry.root == "/" && (entry.device == "8:16" || entry.device == "8:17");
        });
        if (!listed)
            std::abort();
    }
    return 0;
}
