#include "CHWDetect.h"

#include "CGraph.h"
#include "LenscoreGlobals.h"
#include "LenscoreLog.h"

#include <wx/app.h>

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <cstdio>
#include <cwctype>
#include <memory>
#include <mutex>
#include <thread>

#include "V4l2Camera.h"
#include "VirtualDigitizer.h"

namespace {

using UdevPtr = std::unique_ptr<udev, decltype(&udev_unref)>;
using MonitorPtr = std::unique_ptr<udev_monitor, decltype(&udev_monitor_unref)>;
using DevicePtr = std::unique_ptr<udev_device, decltype(&udev_device_unref)>;

// The udev monitor and its thread, alive from the first Initialize until process exit.
class UdevWatcher {
public:
    ~UdevWatcher() { Stop(); }

    bool Start()
    {
        udev_.reset(udev_new());
        if (!udev_)
            return false;
        monitor_.reset(udev_monitor_new_from_netlink(udev_.get(), "udev"));
        if (!monitor_ || udev_monitor_filter_add_match_subsystem_devtype(monitor_.get(), "usb", "usb_device") < 0 ||
            udev_monitor_enable_receiving(monitor_.get()) < 0)
            return false;
        wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake_ < 0)
            return false;
        thread_ = std::thread(&UdevWatcher::Run, this);
        return true;
    }

    void Stop()
    {
        if (thread_.joinable()) {
            uint64_t one = 1;
            ssize_t written = ::write(wake_, &one, sizeof one);
            (void)written;
            thread_.join();
        }
        if (wake_ >= 0)
            ::close(wake_);
        wake_ = -1;
    }

private:
    void Run()
    {
        pollfd fds[2] = {{udev_monitor_get_fd(monitor_.get()), POLLIN, 0}, {wake_, POLLIN, 0}};
        while (::poll(fds, 2, -1) >= 0 || errno == EINTR) {
            if (fds[1].revents != 0)
                return;
            if (fds[0].revents != 0)
                Receive();
        }
    }

    void Receive()
    {
        DevicePtr device(udev_monitor_receive_device(monitor_.get()), &udev_device_unref);
        if (!device)
            return;
        const char* action = udev_device_get_action(device.get());
        const char* product = udev_device_get_property_value(device.get(), "PRODUCT");
        const char* sysname = udev_device_get_sysname(device.get());
        if (action == nullptr || product == nullptr || sysname == nullptr)
            return;
        std::string what(action);
        if (what != "add" && what != "remove")
            return;
        std::wstring name = CHWDetect::InterfaceNameFromProduct(product, sysname);
        if (!name.empty())
            CHWDetect::OnDeviceChange(name, what == "add");
    }

    UdevPtr udev_{nullptr, &udev_unref};
    MonitorPtr monitor_{nullptr, &udev_monitor_unref};
    int wake_ = -1;
    std::thread thread_;
};

// Runs removals in order on a thread of its own when no GUI event loop is there to take
// them. Never on the notifying thread: the virtual digitizer reports an unplug from its
// streaming thread, which the teardown must be able to stop and join.
class RemovalWorker {
public:
    ~RemovalWorker()
    {
        {
            std::lock_guard<std::mutex> lock(lock_);
            quit_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }

    void Post(std::function<void()> job)
    {
        ++pending_;
        std::lock_guard<std::mutex> lock(lock_);
        jobs_.push_back(std::move(job));
        if (!thread_.joinable())
            thread_ = std::thread(&RemovalWorker::Run, this);
        wake_.notify_all();
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(lock_);
        for (;;) {
            wake_.wait(lock, [this] { return quit_ || !jobs_.empty(); });
            if (jobs_.empty())
                return;
            std::function<void()> job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            --pending_;
            lock.lock();
        }
    }

public:
    std::atomic<int> pending_{0};  // posted and not yet finished

private:
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;  // under lock_
    bool quit_ = false;                       // under lock_
    std::thread thread_;
};

RemovalWorker& Worker()
{
    static RemovalWorker worker;
    return worker;
}

std::wstring Upper(std::wstring text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return std::towupper(c); });
    return text;
}

}  // namespace

int32_t CHWDetect::Initialize()
{
    static std::once_flag once;
    static std::atomic<int32_t> result{0};
    std::call_once(once, [] {
        VirtualDigitizer::SetHotplugListener(&CHWDetect::OnDeviceChange);
        // A stream that fails is a removal even when udev says nothing (no udevd, as in
        // containers, or a USB error that leaves the device on the bus).
        V4l2Camera::SetLossListener(&CHWDetect::OnDeviceChange);
        static UdevWatcher watcher;
        if (watcher.Start()) {
            result = 1;
        } else {
            watcher.Stop();
            WriteLog("CHWDetect::Initialize(): Can't register device notification");
        }
    });
    return result;
}

std::wstring CHWDetect::CutInterfaceName(const std::wstring& interfaceName)
{
    if (interfaceName.size() <= 3)
        return {};
    size_t first = interfaceName.find(L'#');
    if (first == std::wstring::npos)
        return {};
    size_t second = interfaceName.find(L'#', first + 1);
    if (second == std::wstring::npos)
        return {};
    return Upper(interfaceName.substr(0, second));
}

std::wstring CHWDetect::InterfaceNameFromProduct(const std::string& product, const std::string& sysname)
{
    unsigned vendor = 0;
    unsigned model = 0;
    if (std::sscanf(product.c_str(), "%x/%x/", &vendor, &model) != 2 || vendor > 0xFFFF || model > 0xFFFF)
        return {};
    wchar_t ids[32];
    std::swprintf(ids, sizeof ids / sizeof ids[0], L"VID_%04X&PID_%04X", vendor, model);
    return L"LNX:USB#" + std::wstring(ids) + L"#" + std::wstring(sysname.begin(), sysname.end());
}

void CHWDetect::OnDeviceChange(const std::wstring& interfaceName, bool arrived)
{
    std::wstring cut = CutInterfaceName(interfaceName);
    // Arrivals are parsed and ignored: the program re-enumerates and reopens by itself.
    if (cut.empty() || arrived)
        return;
    // The teardown belongs on the GUI thread, as every other close; a console program has
    // no event loop, and the library's removal worker does it there.
    wxAppConsole* app = wxAppConsole::GetInstance();
    if (app != nullptr && wxAppConsole::IsMainLoopRunning()) {
        app->CallAfter([cut] { HandleRemoval(cut); });
        return;
    }
    Worker().Post([cut] { HandleRemoval(cut); });
}

int CHWDetect::PendingRemovals() { return Worker().pending_; }

void CHWDetect::HandleRemoval(const std::wstring& cutName)
{
    std::lock_guard<std::recursive_mutex> lock(LenscoreGlobals::ControllerMutex());
    if (CGraph* controller = LenscoreGlobals::CurrentController())
        controller->OnDeviceRemoved(cutName);
}
