/*
 * Moves library notifications onto the GUI thread. Post can be called on any thread with this
 * notifier as its context; it wraps the message in a thread event and queues it. OnNotification
 * then unpacks the message on the GUI thread, and Dispatch calls the receiver's matching
 * operation.
 */
#include "app/LenscoreNotifier.h"

namespace {
wxDEFINE_EVENT(EVT_LENSCORE_NOTIFICATION, wxThreadEvent);
}

// The target pairs Post with this notifier, so the context pointer the library passes back leads
// here.
LenscoreNotifier::LenscoreNotifier(ILenscoreEvent& receiver) : m_receiver(receiver), m_target{Post, this}
{
    Bind(EVT_LENSCORE_NOTIFICATION, &LenscoreNotifier::OnNotification, this);
}

LenscoreNotifier::~LenscoreNotifier()
{
    // Messages still queued die with the handler.
    DeletePendingEvents();
}

void LenscoreNotifier::Post(void* context, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    auto* self = static_cast<LenscoreNotifier*>(context);
    auto* event = new wxThreadEvent(EVT_LENSCORE_NOTIFICATION);
    event->SetPayload(Message{message, wParam, lParam});
    wxQueueEvent(self, event);
}

void LenscoreNotifier::OnNotification(wxThreadEvent& event)
{
    const Message m = event.GetPayload<Message>();
    Dispatch(m_receiver, m.message, m.wParam, m.lParam);
}

void LenscoreNotifier::Dispatch(ILenscoreEvent& receiver, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    switch (message) {
    case MSG_DEVICE_LOST:
        receiver.OnDeviceLost();
        break;
    case MSG_GRAPH_CLOSED:
        receiver.OnGraphClosed();
        break;
    case MSG_CAPTURE_STEP:
        // Only the low 32 bits of lParam reach the receiver.
        receiver.OnCaptureStep(static_cast<int32_t>(lParam));
        break;
    case MSG_CAPTURE_DONE:
        receiver.OnCaptureDone(wParam != 0, static_cast<int32_t>(lParam));
        break;
    default:
        break;
    }
}
