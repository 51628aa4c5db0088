// kadrix-cli probe: the capture devices and what the bound scanner says about itself.
#include "cli/CliBinding.h"
#include "cli/CliCommand.h"
#include "app/LenscoreDelegate.h"

#include <wx/string.h>

#include <cstdio>

namespace {
// Joins the device's frame sizes as WxH separated by commas, for example "1920x1080,1280x720". The
// result is empty when the device lists no sizes.
std::string Sizes(const DeviceRecord& device)
{
    std::string text;
    for (const FrameSize& size : device.sizes) {
        if (!text.empty())
            text += ",";
        text += std::to_string(size.width) + "x" + std::to_string(size.height);
    }
    return text;
}

// Prints one tab-separated line per device: index, kind, name, path and sizes. The loop stops at
// the smaller of the returned count and the list size, so a count larger than the list never
// indexes past its end.
void PrintDevices()
{
    DeviceList devices;
    const int count = Global::g_camera.EnumDevices(devices);
    for (int i = 0; i < count && i < static_cast<int>(devices.size()); ++i) {
        const DeviceRecord& device = devices[i];
        std::printf("%d\t%d\t%s\t%s\t%s\n", i, device.kind, wxString(device.friendlyName).utf8_string().c_str(),
                    wxString(device.devicePath).utf8_string().c_str(), Sizes(device).c_str());
    }
}

// What the scanner says about itself; false when its private channel gave no answer.
bool PrintScanner()
{
    const int firmware = Global::g_camera.GetFirmwareVersion();
    // The upper and lower 12-bit fields are printed around a dot, the lower one padded to three
    // digits. For example, 0x1005 prints 1.005.
    std::printf("firmware\t%d.%03d\n", (firmware >> 12) & 0xFFF, firmware & 0xFFF);
    bool ok = false;
    const wxString serial = Global::g_camera.ReadSerialNumber(ok);
    // A serial that could not be read prints an empty field, so the line layout stays the same.
    std::printf("serial\t%s\n", ok ? serial.utf8_string().c_str() : "");
    const int dpi = Global::g_camera.GetStoredDpi();
    std::printf("dpi\t%d\n", dpi);
    // The stored search width is printed divided by 1000; for example, 1000 prints 1.000.
    std::printf("hole\t%.3f\n", Global::g_camera.GetStoredSearchWidth() / 1000.0);
    std::printf("plus\t%d\n", Global::g_camera.IsPlusModel() ? 1 : 0);
    // Zero firmware, an unread serial or a negative dpi each count as no answer, even though every
    // line has already been printed.
    return firmware != 0 && ok && dpi >= 0;
}

int RunProbe(const std::vector<std::string>& input)
{
    std::vector<std::string> args = input;
    std::string error;
    int code = 2;
    // The virtual digitizer option is taken out of args first, and anything left over is an
    // unknown argument. code starts at 2 and may be set to another value by the option parser.
    if (!CliBinding::TakeVirtualDigitizerOption(args, error, &code) || !args.empty()) {
        std::fprintf(stderr, "kadrix-cli probe: %s\n", error.empty() ? "unknown argument" : error.c_str());
        return code;
    }
    CliBinding binding;
    if (!binding.Bind(error)) {
        std::fprintf(stderr, "kadrix-cli probe: %s\n", error.c_str());
        return 1;
    }
    // Devices are listed before the preview starts, so they are printed even when the connection
    // fails.
    PrintDevices();
    if (!binding.StartPreview(nullptr, nullptr)) {
        std::fprintf(stderr, "kadrix-cli probe: can not connect with the digitizer\n");
        return 1;
    }
    const bool answered = PrintScanner();
    std::fflush(stdout);
    if (!answered) {
        std::fprintf(stderr, "kadrix-cli probe: the digitizer does not answer on its private channel\n");
        return 1;
    }
    return 0;
}

const CliCommand command("probe", "probe [--virtual-digitizer[=SCENARIO]]", &RunProbe);
}
