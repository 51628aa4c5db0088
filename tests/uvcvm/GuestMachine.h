// The test guest seen from both sides. On the host, the suite boots the guest with the
// USB digitizer and runs itself inside; in the guest, the cases choose the digitizer's
// scenario and pull its cable through the USB device's "authorized" file.
#pragma once

#include <string>
#include <vector>

class GuestMachine {
public:
    static constexpr int kSkip = 77;

    // How the cable is pulled: unbinding the interfaces (the device stays enumerated, udev
    // reports no removal of it) or switching the hub port off (a removal udev reports).
    enum class Cable { Deauthorize, PortOff };

    // True inside the guest (the boot script sets UVC_TEST_DEVICE).
    static bool InGuest();
    // Host: boots the guest and runs this program there with the same arguments; the
    // guest's exit status, or kSkip when the guest can not boot here.
    static int RunSelfInGuest(const std::string& self, const std::vector<std::string>& args);

    // Guest: the folder shared with the host, where the device reads its scenario.
    static std::string SharedFolder();
    static void SetSharedFolder(const std::string& folder);
    // Scratch folders (TMPDIR) go into the shared folder, on the host's disk.
    static void UseSharedScratch();
    // Sanitizer reports of the programs the cases start go into the shared folder, where
    // the host finds them after the guest and fails the run.
    static void ReportSanitizersToSharedFolder();
    static std::string DevicePath() { return "/dev/video0"; }

    // The digitizer plays this scenario (INI text) from its next plug-in on.
    static void WriteScenario(const std::string& text);
    // Takes the device off the bus and waits until its node is gone.
    static bool Unplug(Cable how = Cable::Deauthorize);
    // Puts it back and waits until uvcvideo has bound it again.
    static bool PlugIn(Cable how = Cable::Deauthorize);
    // Both, so a new scenario applies.
    static bool Replug() { return Unplug() && PlugIn(); }
    // After the model pulled its cable (the device left the bus from its side): plugs it
    // back in and waits until uvcvideo has bound it again.
    static bool PlugBackIn();
    // Waits until the device's node is there (or gone).
    static bool WaitForDevice(bool present);
    // Stops udevd (started by the boot script) so removals come without udev events.
    static void StopUdevd();
    // The USB device program's log.
    static std::string DeviceLog();

private:
    struct Sanitizers {
        std::string address, undefined;  // ASAN_OPTIONS, UBSAN_OPTIONS
    };
    static Sanitizers SanitizerOptions(const std::string& shared);
};
