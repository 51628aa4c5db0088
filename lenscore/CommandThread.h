// The one command thread of the process: serves the command queue every 20 ms while
// a graph is open, on the property set of the open device.
#pragma once

#include "CameraPropertiesBase.h"
#include "QueuedCommand.h"

class CommandThread {
public:
    // Empties the queue and starts the thread on these properties unless it already runs.
    static void Start(CameraPropertiesBase& properties);
    // Clears run, waits (50 ms polls, no limit) until the thread has ended, empties the queue.
    // An exchange on the wire is finished first; its callback is then not called.
    static void Stop();
    static bool Running();

private:
    static void Loop(CameraPropertiesBase* properties);
    // false when run was cleared during the exchange.
    static bool Execute(CameraPropertiesBase& properties, const QueuedCommand& command);
    static bool ExecuteRead(CameraPropertiesBase& properties, const QueuedCommand& command);
    static bool ExecuteWrite(CameraPropertiesBase& properties, const QueuedCommand& command);
};
