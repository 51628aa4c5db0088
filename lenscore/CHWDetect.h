// Device arrival and removal. A libudev monitor thread (USB devices) and the virtual
// digitizer's hotplug events both arrive here as interface names such as
// "LNX:USB#VID_2861&PID_0001#1-2"; a removal that names the open device closes its graph.
#pragma once

#include <cstdint>
#include <string>

class CHWDetect {
public:
    // Starts watching (once per process; later calls do nothing). Returns 1, or 0 after
    // logging when the udev monitor cannot be set up; the library then works without
    // removal detection of real devices.
    static int32_t Initialize();

    // The change handler, called on the notifying thread. Removals are handed to the GUI
    // thread when a wx event loop runs, else to the library's removal worker thread; they
    // never run on the notifying thread.
    static void OnDeviceChange(const std::wstring& interfaceName, bool arrived);

    // The name up to (not including) its second '#', upper-cased; empty when the name is
    // 3 characters or shorter or has fewer than two '#'.
    static std::wstring CutInterfaceName(const std::wstring& interfaceName);

    // "LNX:USB#VID_xxxx&PID_yyyy#<sysname>" from a udev PRODUCT value ("2861/1/100");
    // empty when the value does not parse.
    static std::wstring InterfaceNameFromProduct(const std::string& product, const std::string& sysname);

    // Removals handed to the removal worker and not finished yet.
    static int PendingRemovals();

private:
    static void HandleRemoval(const std::wstring& cutName);
};
