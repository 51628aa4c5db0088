// The device status flags kept by the frame intake. The main window sets them from the
// library's notifications; the capture worker reads DeviceLostFlag; the delegate puts
// them back to their idle values whenever the graph is built or closed.
#pragma once

#include "capture/LockedFlag.h"

namespace Global {
extern LockedFlag DeviceLostFlag;       // the scanner went away
extern LockedFlag ShutdownRequestFlag;  // the scanner's power button asks for a shutdown
extern LockedFlag TransportIdleFlag;    // the film transport is idle (film cleaning clears it)

// DeviceLostFlag and ShutdownRequestFlag false, TransportIdleFlag true.
void ResetStatusFlags();
}
