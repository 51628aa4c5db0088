// What the film capture page does with what reaches it between the steps of a run's end and
// of leaving. Those steps wait for the digitizer or the capture worker while the window
// paints, and a message box shown in between runs the events queued meanwhile (the worker's
// last events, a jam, the digitizer's removal, a watch tick); each is decided here, so none
// is handled twice and none undoes a step still in progress. GUI thread only; no window.
#pragma once

class CapturePageFlow {
public:
    // A run starts: its jam has not been told and nobody has stopped it.
    void RunStarted();
    // Back, Next or closing stops the run; nothing is told about it afterwards.
    void StopIssued() { stopped = true; }
    bool Stopped() const { return stopped; }
    // A jam the worker flagged: true once per run, while the run goes on and was not
    // stopped by leaving or closing. The caller then closes the graph and tells it.
    bool TellJam(bool runGoing);
    bool JamTold() const { return jamTold; }

    // Back or Next: until the page is shown again nothing opens the digitizer for it.
    void Leaving() { leaving = true; }
    void Shown() { leaving = false; }
    // The graph is being opened for the preview while the window paints: the preview
    // neither locates frames nor watches the busy bit (both talk to the digitizer).
    void OpeningStarted() { opening = true; }
    void OpeningEnded() { opening = false; }
    bool Opening() const { return opening; }
    bool WatchPreview() const { return !opening; }

    // A run ended with the graph closed (a jam, low disk space): the preview is opened
    // again only on a page that is shown and staying.
    bool ReopenAfterRun(bool graphClosedByRun, bool pageShown) const;
    // A watch tick may try to preview a digitizer that came back.
    bool MayReconnect(bool previewLost, bool runGoing, bool pageShown) const;

private:
    bool jamTold = false;
    bool stopped = false;
    bool leaving = false;
    bool opening = false;
};
