// The outcome of one combine.
#pragma once

#include <vector>

#include <wx/string.h>

struct CombineResult {
    enum class Outcome {
        kDone,          // every readable frame is in the movie
        kNoFrames,      // FrameCounter 0 or no frame file readable: no movie made
        kPlanInUse,     // another program captures into or combines the plan: nothing done
        kCannotCreate,  // the first movie file could not be created: nothing written
        kAborted,       // stopped by the progress callback; the parts so far are kept
        kDiskFull,      // the disk-full question was answered No; the parts so far are kept
        kWriteFailed,   // a write or the next part failed; the parts so far are kept
    };

    Outcome outcome = Outcome::kNoFrames;
    std::vector<wxString> movies;  // finished movie files in order
    int framesWritten = 0;
    int framesSkipped = 0;         // missing, unreadable or not encodable
    int framesMissing = 0;         // of those skipped: no frame file at all
    int framesNotOnDisk = 0;       // counted by the plan after its last frame file on disk
    // Frame files numbered far beyond the others (a stray file): left out of the movie.
    int framesBeyond = 0;
    wxString firstBeyond;          // the first of them
    // An earlier movie that stays because the new one would lose frames of it: the new
    // movie went under the next free name.
    wxString keptMovie;
    std::vector<wxString> framesInMovie;  // the frame files that went into the movies
    wxString detail;               // what went wrong, for the log

    bool Succeeded() const { return outcome == Outcome::kDone; }
};
