// Process-wide values of the library: the kind of the device being opened (read by
// nearly every command) and the most recently created controller (read by the removal
// watcher). The log path lives with the log, the command queue with its thread.
#pragma once

#include <cstdint>
#include <mutex>

class CGraph;

class LenscoreGlobals {
public:
    // Set when a graph build starts; keeps its value after a close.
    static int32_t DeviceKind();
    static void SetDeviceKind(int32_t kind);

    // The controller the removal watcher acts on. Hold ControllerMutex() while using
    // the pointer so the controller cannot be deleted under the watcher.
    static CGraph* CurrentController();
    static void SetCurrentController(CGraph* controller);
    // Clears the address only when it still names this controller.
    static void ForgetController(CGraph* controller);
    static std::recursive_mutex& ControllerMutex();
};
