// The main window's closing, in its fixed order, run once however often the close box
// and Exit are pressed. The steps are given by the window; the order lives here so it
// can be checked without one.
#pragma once

class CloseSequence {
public:
    class Steps {
    public:
        virtual void EndPageRuns() = 0;          // while the graph is open: runs end in preview mode
        virtual void ClearPreviewControl() = 0;  // no more repaint requests reach a page
        virtual void CloseGraphAndWait() = 0;
        virtual void TellPagesClosing() = 0;     // every page in slot order
        virtual void SaveUnsavedPlan() = 0;      // only when a plan file is open and unsaved
        virtual void SaveSettings() = 0;
        virtual void DestroyWindow() = 0;

    protected:
        ~Steps() = default;
    };

    // Runs the steps; false (and nothing done) when they have run already.
    bool Run(Steps& steps);
    bool Done() const { return m_done; }

private:
    bool m_done = false;
};
