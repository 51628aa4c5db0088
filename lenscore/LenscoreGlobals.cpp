/*
 * Keeps the device kind in an atomic and the current controller pointer behind a recursive mutex.
 * Code that already holds ControllerMutex() can therefore call these accessors without deadlock.
 */
#include "LenscoreGlobals.h"

#include <atomic>

namespace {
std::atomic<int32_t> g_deviceKind{0};
CGraph* g_controller = nullptr;  // guarded by ControllerMutex()
}

int32_t LenscoreGlobals::DeviceKind() { return g_deviceKind.load(); }

void LenscoreGlobals::SetDeviceKind(int32_t kind) { g_deviceKind.store(kind); }

std::recursive_mutex& LenscoreGlobals::ControllerMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

CGraph* LenscoreGlobals::CurrentController()
{
    std::lock_guard<std::recursive_mutex> lock(ControllerMutex());
    return g_controller;
}

void LenscoreGlobals::SetCurrentController(CGraph* controller)
{
    std::lock_guard<std::recursive_mutex> lock(ControllerMutex());
    g_controller = controller;
}

void LenscoreGlobals::ForgetController(CGraph* controller)
{
    std::lock_guard<std::recursive_mutex> lock(ControllerMutex());
    // Comparing first keeps a newer controller's address when an older controller is destroyed.
    if (g_controller == controller)
        g_controller = nullptr;
}
