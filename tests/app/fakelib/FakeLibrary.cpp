// A controller library whose factory makes the test's fake controller with one digitizer.
#include "../FakeLenscore.h"

#include <cwchar>

extern "C" __attribute__((visibility("default"))) ILenscore* CreateLenscore()
{
    auto* controller = new FakeLenscore;
    DeviceRecord digitizer{};
    std::wcscpy(digitizer.friendlyName, L"Fake Film Digitizer");
    digitizer.kind = DeviceKindSuper8;
    controller->devices.push_back(digitizer);
    return controller;
}
