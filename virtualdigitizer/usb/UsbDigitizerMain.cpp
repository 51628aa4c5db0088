// kadrix-usb-digitizer: the virtual digitizer as a USB camera on gadgetfs, so the
// kernel's uvcvideo driver binds to it (a test guest with dummy_hcd and gadgetfs).
#include "ModelBridge.h"
#include "UvcGadget.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// Main returns this 2 for any unknown argument or for an option that is missing its value.
int Usage()
{
    std::fprintf(stderr,
                 "usage: kadrix-usb-digitizer [--scenario FILE] [--gadgetfs DIR] [--pid-file FILE]\n"
                 "                            [--watchdog-ms N] [--quiet | --verbose]\n"
                 "  --scenario  a virtual digitizer scenario; read again each time the host\n"
                 "              configures the device\n"
                 "  --pid-file  where to write the process id: SIGHUP plugs the device back in\n"
                 "              after the model pulled its cable\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string scenario;
    std::string pidFile;
    UvcGadget::Options options;
    // An option that needs a value takes the next argument only when one follows; a last argument
    // without one ends in Usage. --watchdog-ms is read with atoi, so text that is not a number
    // gives 0.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--scenario" && hasValue)
            scenario = argv[++i];
        else if (arg == "--gadgetfs" && hasValue)
            options.gadgetfsFolder = argv[++i];
        else if (arg == "--pid-file" && hasValue)
            pidFile = argv[++i];
        else if (arg == "--watchdog-ms" && hasValue)
            options.watchdogMs = std::atoi(argv[++i]);
        else if (arg == "--quiet")
            options.verbosity = 0;
        else if (arg == "--verbose")
            options.verbosity = 2;
        else
            return Usage();
    }
    // Line buffering sends each message out whole, even when several threads write to stderr.
    setvbuf(stderr, nullptr, _IOLBF, 0);
#ifndef __SANITIZE_ADDRESS__
    // Not under AddressSanitizer: locking its shadow memory would take all there is.
    mlockall(MCL_CURRENT);
#endif
    // The temporary stream is closed at the end of this statement, before the bridge and the
    // gadget exist.
    if (!pidFile.empty())
        std::ofstream(pidFile) << getpid() << "\n";
    // Built before the gadget, which takes it by reference; its constructor reads the scenario and
    // starts the unplug thread.
    ModelBridge bridge(scenario);
    UvcGadget gadget(bridge, options);
    // Both actions run on the bridge's own thread: an unplug takes the gadget off the bus, and a
    // return calls the static PlugBackIn.
    bridge.SetCableActions([&gadget] { gadget.LeaveBus(); }, [] { UvcGadget::PlugBackIn(); });
    const int code = gadget.Run();
    // Cleared before the locals are destroyed; the gadget goes before the bridge, in reverse order
    // of construction.
    bridge.SetCableActions(nullptr, nullptr);
    return code;
}
