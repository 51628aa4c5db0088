// The program's own options, read before the toolkit starts:
//   --virtual-digitizer[=SCENARIO]  run on the virtual digitizer (optionally a scenario file)
//   --service-dialog                open the library's service dialog over the main window
//                                   once the digitizer is bound
//   --exit-after-ms=N               test aid: modal boxes are answered with OK at once (their
//                                   text goes to standard error) and the main window closes
//                                   after N ms (after the service dialog has closed, when it
//                                   is asked for), so an unattended run never waits for a click
//   --free-space-file=PATH          test aid: disk checks read the free GiB from this file
//                                   (read again at every check), so a run can run out of space
//   --check-layout                  test aid: each page shown names its clipped controls
//                                   on standard error
//   --help, --version
#pragma once

#include <string>
#include <vector>

class CommandLine {
public:
    static constexpr const char* kVirtualDigitizerVariable = "LENSCORE_VIRTUAL_DIGITIZER";

    // False with `error` set on an unknown or malformed option, or a missing scenario file.
    bool Parse(const std::vector<std::string>& args, std::string& error);
    // Hands the virtual-digitizer choice to the library (read when it enumerates).
    void Apply() const;
    static std::string Usage(const std::string& program);
    // The version the build was made from.
    static std::string Version();

    bool help = false;
    bool version = false;
    bool virtualDigitizer = false;
    bool serviceDialog = false;
    std::string scenario;  // absolute path, empty for the default scenario
    int exitAfterMs = -1;  // -1: off
    bool checkLayout = false;
    std::string freeSpaceFile;  // empty: off
};
