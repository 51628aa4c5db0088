// Where the virtual digitizer keeps the drive it turns into in update mode, so the
// removable-volume lister finds it beside the real ones. The virtual digitizer runs inside
// this process (LENSCORE_VIRTUAL_DIGITIZER, "1" or a scenario file) and follows the same
// rule: the scenario's [drive] folder, else LENSCORE_VIRTUAL_DRIVE_DIR, else
// $XDG_RUNTIME_DIR/kadrix-virtual-drive, else ~/.cache/kadrix-virtual-drive.
#pragma once

#include <string>

class VirtualDriveLocation {
public:
    // Empty when the virtual digitizer is off. Below it: "mountinfo" (present while the
    // drive is mounted), "sys" (its sysfs tree) and "volume" (the drive's root).
    static std::string BaseFolder();
    static std::string DefaultBaseFolder();
};
