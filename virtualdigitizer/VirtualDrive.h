// The removable drive the digitizer turns into in update mode. Its root holds
// "Kadrix.dat"; a package copied there as "update.tar" is taken by the loader, which
// reads the package's version and brings the device back.
//
// Layout below the base folder, so that a removable-volume lister reading a mount
// table and a sysfs tree finds the drive exactly as it finds a real one:
//   volume/             the drive's root ("Kadrix.dat", later "update.tar")
//   mountinfo           one line in /proc/self/mountinfo format, present while mounted;
//                       device 0:77, source /dev/vkadrix0, type vfat, the mount point
//                       escaped as the kernel escapes it ("\040" for a blank)
//   sys/dev/block/0:77/removable, sys/block/vkadrix0/removable   both "1"
// The base folder is LENSCORE_VIRTUAL_DRIVE_DIR, else $XDG_RUNTIME_DIR/kadrix-virtual-drive,
// else ~/.cache/kadrix-virtual-drive (made with mode 0700).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class VirtualDrive {
public:
    // Called on the drive's own thread with the package's firmware version, or -1
    // when the package carried none; the drive is unmounted by then.
    using UpdateDone = std::function<void(int32_t version)>;

    explicit VirtualDrive(std::string baseFolder = DefaultBaseFolder());
    ~VirtualDrive();
    VirtualDrive(const VirtualDrive&) = delete;
    VirtualDrive& operator=(const VirtualDrive&) = delete;

    static std::string DefaultBaseFolder();

    // false when the folders or files cannot be made.
    bool Mount(UpdateDone done);
    bool Mounted() const { return m_mounted; }
    const std::string& BaseFolder() const { return m_base; }
    std::string VolumeFolder() const { return m_base + "/volume"; }
    std::string MountTable() const { return m_base + "/mountinfo"; }
    std::string SysRoot() const { return m_base + "/sys"; }

    // The firmware version of a package (ustar archive whose entry ending in "KX.ver"
    // holds VERSION=major.minor), as major << 12 | minor; -1 when there is none.
    static int32_t PackageVersion(const std::string& tarPath);

private:
    void Watch(UpdateDone done);
    void Unmount();
    void JoinWatcher();

    std::string m_base;
    std::atomic<bool> m_mounted{false};
    std::atomic<bool> m_stop{false};
    std::mutex m_threadMutex;  // guards m_watcher between Mount and the destructor
    std::thread m_watcher;
};
