// The library's one still image, kept across graphs. The streaming thread writes it
// when a still is taken; GetStillImage and SaveStill read it. Every access holds Lock().
#pragma once

#include "ILenscore.h"

#include <mutex>

class StillStore {
public:
    static StillImageRecord& Record();
    static std::mutex& Lock();
};
