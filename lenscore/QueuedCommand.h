// One entry of the command queue.
#pragma once

#include "ILenscore.h"

#include <cstdint>

struct QueuedCommand {
    static constexpr int32_t kTargetStandard = 0;
    static constexpr int32_t kTargetPrivate = 2;
    static constexpr int32_t kWrite = 0;
    static constexpr int32_t kRead = 1;

    int32_t target = kTargetPrivate;  // 0 = standard property, other = private command
    int32_t direction = kWrite;       // 0 = write, 1 = read, other values do nothing
    uint8_t pair = 0;                 // 1 = the entry carries two commands
    int32_t code = 0;                 // private code, or property index for target 0
    int32_t value = 0;
    int32_t code2 = 0;
    int32_t value2 = 0;
    CommandDoneCallback done = nullptr;
};
