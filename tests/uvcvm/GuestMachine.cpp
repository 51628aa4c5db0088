/*
 * Runs this test program a second time inside a virtual machine together with the USB device
 * program. Inside that guest, it unplugs and replugs the device and waits for the device node to
 * come or go. On the host, RunSelfInGuest makes a scratch folder shared with the guest and writes
 * a fast scenario into it. It then builds the device's shell line with sanitizer logging aimed at
 * that folder, runs the VM script, and reports the device's log and any sanitizer output. On the
 * guest side, g_shared holds the shared folder's path once SetSharedFolder has set it.
 * WriteScenario, UseSharedScratch, PlugBackIn, DeviceLog and ReportSanitizersToSharedFolder all
 * build paths on it, so it must be set before any of them run.
 */
#include "GuestMachine.h"

#include "RunProgram.h"
#include "TempDir.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Two ways to unplug: withdraw device 1-1's authorization, or disable port 1 of bus 1's hub.
const char kAuthorized[] = "/sys/bus/usb/devices/1-1/authorized";
const char kPortDisable[] = "/sys/bus/usb/devices/1-0:1.0/usb1-port1/disable";
std::string g_shared;

// Presence means the device node can be opened; O_NONBLOCK keeps the open from blocking. The state
// is polled every 100 ms, and false is returned when the limit passes first.
bool WaitUntil(bool wanted, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        bool present = false;
        const int fd = open(GuestMachine::DevicePath().c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            present = true;
            close(fd);
        }
        if (present == wanted)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

bool WriteSysfs(const char* path, const char* value)
{
    std::ofstream file(path);
    file << value << "\n";
    file.flush();
    // The stream state after flush is returned, so a value the kernel rejects on write yields
    // false.
    return bool(file);
}

// A path the device's shell line can carry as it is.
bool PlainPath(const std::string& path)
{
    // Only letters, digits and / . _ + - are allowed, because the path is placed unquoted into a
    // shell line; an empty path is rejected.
    return !path.empty() && path.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                   "0123456789/._+-") == std::string::npos;
}

// What a sanitizer reported in the guest (each process writes its own file).
std::string SanitizerReports(const std::string& shared)
{
    std::string reports;
    std::error_code error;
    // A missing folder sets error and yields an empty result. Sanitizers append a process id to
    // the log_path prefix, hence the "sanitizer." prefix match.
    for (const auto& entry : fs::directory_iterator(shared, error))
        if (entry.path().filename().string().rfind("sanitizer.", 0) == 0)
            reports += entry.path().filename().string() + ":\n" + ReadWholeFile(entry.path().string());
    return reports;
}

int Run(const std::vector<std::string>& argv)
{
    // The child runs argv[0] by its full path (execv does no PATH search) and exits with 127 if
    // exec fails. The parent returns -1 when fork or waitpid fails or the child ends by a signal.
    const pid_t child = fork();
    if (child == 0) {
        std::vector<char*> pointers;
        for (const std::string& arg : argv)
            pointers.push_back(const_cast<char*>(arg.c_str()));
        pointers.push_back(nullptr);
        execv(pointers[0], pointers.data());
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

}  // namespace

bool GuestMachine::InGuest()
{
    return std::getenv("UVC_TEST_DEVICE") != nullptr;
}

int GuestMachine::RunSelfInGuest(const std::string& self, const std::vector<std::string>& args)
{
    // The shared folder's path is handed to the guest's kernel: no spaces, so not TempDir.
    std::string pattern = (fs::temp_directory_path() / "kadrix-uvcvm-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place. A temp directory with a blank in its name is skipped,
    // not failed.
    if (!mkdtemp(pattern.data()) || pattern.find(' ') != std::string::npos) {
        std::fprintf(stderr, "uvcvm: no scratch folder without spaces for the guest\n");
        return kSkip;
    }
    const std::string shared = pattern;
    // The default scenario runs at fast timing; WriteScenario in the guest can overwrite it later.
    std::ofstream(shared + "/scenario.ini") << "[timing]\nrate=fast\n";
    // KADRIX_UVCVM_DEVICE names another build of the device program (a sanitizer's, say).
    const char* named = std::getenv("KADRIX_UVCVM_DEVICE");
    // An empty KADRIX_UVCVM_DEVICE counts as unset.
    const std::string program = named && *named ? named : std::string(KADRIX_BUILD_DIR) + "/kadrix-usb-digitizer";
    if (!PlainPath(program) || !PlainPath(shared)) {
        std::fprintf(stderr, "uvcvm: the device program's path must be plain: %s\n", program.c_str());
        fs::remove_all(shared);
        return 1;
    }
    const Sanitizers sanitizers = SanitizerOptions(shared);
    // The device's whole command, sanitizer settings included, becomes one shell line, which is
    // why both paths were checked to be plain.
    const std::string device = "ASAN_OPTIONS=" + sanitizers.address + " UBSAN_OPTIONS=" + sanitizers.undefined + " " +
                               program + " --scenario " + shared + "/scenario.ini --pid-file " + shared + "/device.pid";
    setenv("UVC_VM_OUT", shared.c_str(), 1);
    setenv("UVC_VM_DEVICE", device.c_str(), 1);
    setenv("UVC_VM_UDEVD", "1", 1);
    if (!std::getenv("UVC_VM_TIMEOUT"))
        setenv("UVC_VM_TIMEOUT", "400", 1);
    // Inside the guest this same program runs again, with the shared folder's path passed ahead of
    // the original arguments.
    std::vector<std::string> argv = {"/bin/bash", std::string(KADRIX_SOURCE_DIR) + "/scripts/uvc-vm.sh", "run", "--",
                                     self, "--uvcvm-shared=" + shared};
    argv.insert(argv.end(), args.begin(), args.end());
    int code = Run(argv);
    // A pass or a skip prints no device log.
    if (code != 0 && code != kSkip)
        std::fprintf(stderr, "uvcvm: the device's log:\n%s\n", ReadWholeFile(shared + "/device.log").c_str());
    const std::string reports = SanitizerReports(shared);
    if (!reports.empty()) {
        std::fprintf(stderr, "uvcvm: sanitizer reports from the guest:\n%s\n", reports.c_str());
        // Sanitizer reports turn a pass into a failure but keep any nonzero code already present.
        code = code == 0 ? 1 : code;
    }
    fs::remove_all(shared);
    // Run's -1 becomes exit code 1.
    return code < 0 ? 1 : code;
}

GuestMachine::Sanitizers GuestMachine::SanitizerOptions(const std::string& shared)
{
    // Both sanitizers write their logs under shared/sanitizer; UBSan additionally prints stack
    // traces.
    const std::string log = "log_path=" + shared + "/sanitizer";
    return {log, "print_stacktrace=1:" + log};
}

void GuestMachine::ReportSanitizersToSharedFolder()
{
    // Programs the cases start inherit these: a sanitized build's reports land beside the
    // device's, where the host looks for them.
    const Sanitizers options = SanitizerOptions(g_shared);
    setenv("ASAN_OPTIONS", options.address.c_str(), 1);
    setenv("UBSAN_OPTIONS", options.undefined.c_str(), 1);
}

std::string GuestMachine::SharedFolder()
{
    return g_shared;
}

void GuestMachine::SetSharedFolder(const std::string& folder)
{
    g_shared = folder;
}

void GuestMachine::UseSharedScratch()
{
    // Pointing TMPDIR into the shared folder places temporary folders made by the cases where the
    // host can also see them.
    const std::string scratch = g_shared + "/scratch";
    fs::create_directories(scratch);
    setenv("TMPDIR", scratch.c_str(), 1);
}

void GuestMachine::WriteScenario(const std::string& text)
{
    std::ofstream(g_shared + "/scenario.ini") << text;
}

bool GuestMachine::Unplug(Cable how)
{
    const bool written = how == Cable::PortOff ? WriteSysfs(kPortDisable, "1") : WriteSysfs(kAuthorized, "0");
    return written && WaitUntil(false, std::chrono::seconds(30));
}

bool GuestMachine::PlugIn(Cable how)
{
    const bool written = how == Cable::PortOff ? WriteSysfs(kPortDisable, "0") : WriteSysfs(kAuthorized, "1");
    return written && WaitUntil(true, std::chrono::seconds(60));
}

bool GuestMachine::PlugBackIn()
{
    // The device program plugs itself back in on SIGHUP; the process is checked by name
    // before it gets the signal.
    const pid_t pid = std::atoi(ReadWholeFile(g_shared + "/device.pid").c_str());
    const std::string name = ReadWholeFile("/proc/" + std::to_string(pid) + "/comm");
    if (pid <= 0 || name.rfind("kadrix-usb-digi", 0) != 0 || kill(pid, SIGHUP) != 0)
        return false;
    return WaitUntil(true, std::chrono::seconds(60));
}

bool GuestMachine::WaitForDevice(bool present)
{
    return WaitUntil(present, std::chrono::seconds(60));
}

void GuestMachine::StopUdevd()
{
    // Asks the udev daemon to exit; the outcome of the command is not checked.
    RunProgram({"udevadm", "control", "--exit"});
}

std::string GuestMachine::DeviceLog()
{
    return ReadWholeFile(g_shared + "/device.log");
}
