/*
 * Defines the three status flags with their idle values and restores those values on reset.
 */
#include "capture/StatusFlags.h"

namespace Global {
LockedFlag DeviceLostFlag(false);
LockedFlag ShutdownRequestFlag(false);
LockedFlag TransportIdleFlag(true);

void ResetStatusFlags()
{
    DeviceLostFlag.Set(false);
    ShutdownRequestFlag.Set(false);
    TransportIdleFlag.Set(true);
}
}
