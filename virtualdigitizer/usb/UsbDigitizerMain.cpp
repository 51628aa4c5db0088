// kadrix-usb-digitizer: the virtual digitizer as a USB camera on gadgetfs, so the
// kernel's uvcvideo driver binds to it (a test guest with dummy_hcd and gadgetfs).
#include "ModelBridge.h"
#include "UvcGadget.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: kadrix-usb-digitizer [--scenario FILE] [--gadgetfs DIR] [--authorized FILE]\n"
                 "                            [--watchdog-ms N] [--quiet | --verbose]\n"
                 "  --scenario    a virtual digitizer scenario; read again each time the host\n"
                 "                configures the device\n"
                 "  --authorized  the host's sysfs file that takes the device off the bus when the\n"
                 "                model unplugs (default /sys/bus/usb/devices/1-1/authorized)\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string scenario;
    std::string authorized = "/sys/bus/usb/devices/1-1/authorized";
    UvcGadget::Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--scenario" && hasValue)
            scenario = argv[++i];
        else if (arg == "--gadgetfs" && hasValue)
            options.gadgetfsFolder = argv[++i];
        else if (arg == "--authorized" && hasValue)
            authorized = argv[++i];
        else if (arg == "--watchdog-ms" && hasValue)
            options.watchdogMs = std::atoi(argv[++i]);
        else if (arg == "--quiet")
            options.verbosity = 0;
        else if (arg == "--verbose")
            options.verbosity = 2;
        else
            return Usage();
    }
    setvbuf(stderr, nullptr, _IOLBF, 0);
    mlockall(MCL_CURRENT);
    ModelBridge bridge(scenario, authorized);
    UvcGadget gadget(bridge, options);
    return gadget.Run();
}
