// Lists the capture devices of the machine: real digitizers under uvcvideo first,
// then the virtual digitizer when it is switched on. The sources can be replaced so
// tests enumerate scripted devices.
#pragma once

#include "CameraDevice.h"

#include <functional>
#include <memory>
#include <vector>

class CameraEnumerator {
public:
    using Source = std::function<std::vector<std::unique_ptr<CameraDevice>>()>;

    // Every device of every source, in source order.
    static std::vector<std::unique_ptr<CameraDevice>> EnumerateAll();

    // Replaces the sources (tests); an empty list restores the built-in ones.
    static void SetSources(std::vector<Source> sources);
};
