// The film capture page's exposure worker, one per process: every 10 ms it sends brightness
// changes to the digitizer and, 150 ms after the last one, asks for the frame to be
// located again. Runs detached until the page is exiting; removes itself from the page's
// worker list when it is destroyed.
#pragma once

#include "gui/capture/ExposureSettle.h"

#include <wx/thread.h>

class BarThread : public wxThread {
public:
    // What the worker reads and calls; every call is safe from the worker's thread.
    class Host {
    public:
        virtual bool Exiting() = 0;
        virtual bool SearchPending() = 0;
        virtual int TakeExposureChanges() = 0;  // the count since the last take; zeroes it
        virtual void SendExposure() = 0;
        virtual void RequestSearch() = 0;
        virtual void WorkerStarted(const void* worker) = 0;
        virtual void WorkerEnded(const void* worker) = 0;

    protected:
        ~Host() = default;
    };

    static constexpr int kPassMs = 10;

    // Starts the worker unless one was started before in this process.
    static bool StartOnce(Host& host);
    ~BarThread() override;

protected:
    ExitCode Entry() override;

private:
    explicit BarThread(Host& host) : wxThread(wxTHREAD_DETACHED), host(host) {}

    Host& host;
    ExposureSettle settle;
};
