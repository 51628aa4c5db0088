// Carries the library's notifications to the GUI thread. The library calls the target's
// post function on any of its threads; the message is queued as an event to this handler
// and dispatched on the GUI thread, in posting order, to the receiver's operations.
#pragma once

#include "ILenscore.h"

#include <wx/event.h>

class LenscoreNotifier : public wxEvtHandler {
public:
    explicit LenscoreNotifier(ILenscoreEvent& receiver);
    ~LenscoreNotifier() override;

    // Handed to the library; valid as long as the notifier lives.
    const LenscoreNotifyTarget* Target() const { return &m_target; }

    // Maps one message onto the receiver; unknown messages are dropped.
    static void Dispatch(ILenscoreEvent& receiver, uint32_t message, uintptr_t wParam, intptr_t lParam);

private:
    struct Message {
        uint32_t message;
        uintptr_t wParam;
        intptr_t lParam;
    };

    static void Post(void* context, uint32_t message, uintptr_t wParam, intptr_t lParam);
    void OnNotification(wxThreadEvent& event);

    ILenscoreEvent& m_receiver;
    LenscoreNotifyTarget m_target;
};
