// Finds the frame in the preview again after the film moved: waits for five fresh
// pictures, searches at the normal exposure, confirms at the darker "/Debug/LowerBound"
// exposure, and after a failure at the darker exposure steps the film on, up to three
// cycles. The page runs Step() on every repaint and applies the outcome (capture button,
// highlight, editing). GUI thread, except searchPending, which the exposure worker sets.
#pragma once

#include "capture/FrameInfo.h"

#include <wx/gdicmn.h>

#include <atomic>

class wxImage;

class FrameLocator {
public:
    static constexpr int kSettlePictures = 5;
    static constexpr int kCycles = 3;

    // Whether the status block says film is in the gate.
    static bool FilmInGate(const FrameInfo& info);

    // What the step does to the digitizer and the preview.
    class Digitizer {
    public:
        // The frame search on a preview picture: 2 when both rectangles were found.
        virtual int Search(const wxImage& raw, wxRect& rectA, wxRect& rectB) = 0;
        virtual void SetConfirmExposure(int level) = 0;  // the darker exposure (command 117)
        virtual void RestorePreviewExposure() = 0;
        virtual void MoveFilm(int frames) = 0;
        virtual void ZeroPreviewCount() = 0;
        // "/Debug/DebugSearch": the searched picture, with its cycle and result.
        virtual void SaveSearchPicture(const wxImage& raw, int cycle, bool ok) = 0;

    protected:
        ~Digitizer() = default;
    };

    struct Options {
        int lowerBound = -30;  // "/Debug/LowerBound"
        bool oneStep = true;   // "/Debug/Onestep" is 1
        bool debugSearch = false;
    };

    enum class Outcome {
        Unchanged,    // no search pending: the capture button stays as it is
        Unconfirmed,  // settling, or the search did not confirm
        Confirmed,
    };

    struct Result {
        Outcome outcome = Outcome::Unchanged;
        bool found = false;  // rectA and rectB hold the new crop rectangles
        wxRect rectA;
        wxRect rectB;
    };

    explicit FrameLocator(Digitizer& digitizer) : digitizer(digitizer) {}

    Result Step(const FrameInfo& info, int previewCount, const wxImage& raw, const Options& options);

    // Up, Down, an exposure change, the end of a capture.
    void RequestSearch() { pending = true; }
    void CancelSearch() { pending = false; }
    bool SearchPending() const { return pending; }
    int ConfirmExposure() const { return confirmExposure; }
    int Cycles() const { return cycles; }
    int Attempts() const { return attempts; }
    const wxRect& SearchRectA() const { return searchRectA; }
    const wxRect& SearchRectB() const { return searchRectB; }

private:
    void Failed(const Options& options);
    void Reset();

    Digitizer& digitizer;
    std::atomic<bool> pending{false};  // set by the GUI thread and the exposure worker
    int cycles = 0;
    int attempts = 0;
    bool exposureLowered = false;
    bool filmInGate = true;  // at the last step
    int confirmExposure = 0;
    wxRect searchRectA{-1, -1, 0, 0};
    wxRect searchRectB{-1, -1, 0, 0};
};
