/*
 * Reads the program's options one by one, setting the matching field or stopping at the first
 * unknown or malformed option with a message. Apply then passes the virtual-digitizer choice on
 * through an environment variable, and Usage and Version give the help and version texts.
 */
#include "app/CommandLine.h"

#include <cstdlib>
#include <filesystem>

namespace {

constexpr char kVirtual[] = "--virtual-digitizer";
constexpr char kExitAfter[] = "--exit-after-ms=";
constexpr char kServiceDialog[] = "--service-dialog";
constexpr char kFreeSpace[] = "--free-space-file=";

bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool ParseNumber(const std::string& text, int& value)
{
    // Allowing at most nine digits keeps std::stoi inside int range (999999999 fits), so it cannot
    // throw. Signs, spaces and empty text are refused.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::stoi(text);
    return true;
}

}  // namespace

bool CommandLine::Parse(const std::vector<std::string>& args, std::string& error)
{
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            help = true;
        } else if (arg == "--version") {
            version = true;
        } else if (arg == kVirtual) {
            virtualDigitizer = true;
        } else if (StartsWith(arg, std::string(kVirtual) + "=")) {
            std::error_code failed;
            // sizeof kVirtual includes the terminating null, so the offset also skips the '='. For
            // example, '--virtual-digitizer=a.txt' gives 'a.txt'.
            const std::filesystem::path file(arg.substr(sizeof kVirtual));
            // An empty path or one that is not a regular file is refused. A filesystem error
            // during the check also reads as not found, since is_regular_file then returns false.
            if (file.empty() || !std::filesystem::is_regular_file(file, failed)) {
                error = "scenario file '" + file.string() + "' not found";
                return false;
            }
            virtualDigitizer = true;
            // The path is stored absolute and normalised, so it still names the same file if the
            // working directory changes later.
            scenario = std::filesystem::absolute(file, failed).lexically_normal().string();
        } else if (arg == kServiceDialog) {
            serviceDialog = true;
        } else if (arg == "--check-layout") {
            checkLayout = true;
        } else if (StartsWith(arg, kExitAfter)) {
            // Here the offset is sizeof minus one, because the prefix already ends in '='. For
            // example, '--exit-after-ms=250' gives 250.
            if (!ParseNumber(arg.substr(sizeof kExitAfter - 1), exitAfterMs)) {
                error = "'" + arg + "' needs a number of milliseconds";
                return false;
            }
        } else if (StartsWith(arg, kFreeSpace)) {
            // The value is whatever follows the '=', kept as written, relative paths included.
            freeSpaceFile = arg.substr(sizeof kFreeSpace - 1);
            if (freeSpaceFile.empty()) {
                error = "'" + arg + "' needs a file";
                return false;
            }
        } else {
            error = "unknown option '" + arg + "'";
            return false;
        }
    }
    return true;
}

void CommandLine::Apply() const
{
    if (virtualDigitizer)
        setenv(kVirtualDigitizerVariable, scenario.empty() ? "1" : scenario.c_str(), 1);
}

std::string CommandLine::Version()
{
    return KADRIX_VERSION;
}

std::string CommandLine::Usage(const std::string& program)
{
    return "Usage: " + program +
           " [--virtual-digitizer[=SCENARIO]] [--service-dialog] [--exit-after-ms=N] [--free-space-file=PATH]"
           " [--check-layout] | --help | --version\n"
           "  --virtual-digitizer[=SCENARIO]  run on the virtual digitizer, optionally with a scenario file\n"
           "  --service-dialog                open the digitizer's service dialog over the main window\n"
           "  --exit-after-ms=N               test aid: answer message boxes with OK and close after N ms\n"
           "  --free-space-file=PATH          test aid: disk checks read the free GiB from this file\n"
           "  --check-layout                  test aid: name the clipped controls of each page shown\n"
           "  --version                       print the version\n";
}
