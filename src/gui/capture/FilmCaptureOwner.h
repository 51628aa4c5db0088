// The film capture page as the owner of a capture worker: the cross-thread flags, each
// with its own lock, the crop geometry prepared on the GUI thread before the run, and the
// worker's events queued to the page as thread events with identifier 6000. The worker
// leaves the page's worker list with its final event.
#pragma once

#include "capture/ICaptureOwner.h"
#include "capture/LockedFlag.h"
#include "gui/capture/WorkerList.h"

#include <functional>
#include <mutex>

class wxEvtHandler;

class FilmCaptureOwner : public ICaptureOwner {
public:
    // sink receives the events; repaint and showCrop are called on the worker's thread
    // and must only queue work for the GUI thread.
    FilmCaptureOwner(wxEvtHandler& sink, WorkerList& workers);

    void SetGeometry(const CaptureGeometry& geometry);
    void SetRepaint(std::function<void()> repaint) { this->repaint = std::move(repaint); }
    void SetShowCrop(std::function<void(int, const wxRect&)> show) { showCrop = std::move(show); }
    // The run's entry in the worker list; the final event removes it.
    const void* RunToken() const { return this; }

    // ICaptureOwner
    CaptureGeometry GetCaptureGeometry() override;
    bool StopRequested() override { return stopRequested.Get(); }
    bool DiskLow() override { return diskLow.Get(); }
    void SetFilmStuck() override { filmStuck.Set(true); }
    int FrameLimit() override { return 0; }
    void ShowCrop(int which, const wxRect& rect) override;
    void RepaintPreview() override;
    void PostCaptureEvent(int code) override;

    LockedFlag stopRequested;
    LockedFlag captureRunning;
    LockedFlag diskLow;
    LockedFlag filmStuck;

private:
    wxEvtHandler& sink;
    WorkerList& workers;
    std::mutex geometryLock;
    CaptureGeometry geometry;  // guarded by geometryLock
    std::function<void()> repaint;                       // set before any run
    std::function<void(int, const wxRect&)> showCrop;   // likewise
};
