// The program's receiver of the library's notifications together with the target the
// library posts them to. The main window is one; the delegate hands its target to the
// library when it builds the graph.
#pragma once

#include "ILenscore.h"

class LenscoreEventSink : public ILenscoreEvent {
public:
    // Where the library posts; valid as long as the sink lives.
    virtual const LenscoreNotifyTarget* NotifyTarget() const = 0;

protected:
    ~LenscoreEventSink() = default;
};
