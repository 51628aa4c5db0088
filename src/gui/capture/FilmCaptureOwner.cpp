/*
 * Keeps the geometry behind its own lock so the worker reads a whole copy, calls the preview
 * callbacks only when set, and queues worker codes to the sink.
 */
#include "gui/capture/FilmCaptureOwner.h"

#include <wx/event.h>

FilmCaptureOwner::FilmCaptureOwner(wxEvtHandler& sink, WorkerList& workers) : sink(sink), workers(workers) {}

void FilmCaptureOwner::SetGeometry(const CaptureGeometry& prepared)
{
    std::lock_guard<std::mutex> hold(geometryLock);
    geometry = prepared;
}

CaptureGeometry FilmCaptureOwner::GetCaptureGeometry()
{
    std::lock_guard<std::mutex> hold(geometryLock);
    return geometry;
}

void FilmCaptureOwner::ShowCrop(int which, const wxRect& rect)
{
    if (showCrop)
        showCrop(which, rect);
}

void FilmCaptureOwner::RepaintPreview()
{
    if (repaint)
        repaint();
}

void FilmCaptureOwner::PostCaptureEvent(int code)
{
    // A negative code is the run's final event, so the run's token leaves the worker list before
    // that event is queued.
    if (code < 0)
        workers.Remove(RunToken());
    auto* event = new wxThreadEvent(wxEVT_THREAD, kCaptureEventId);
    event->SetInt(code);
    wxQueueEvent(&sink, event);
}
