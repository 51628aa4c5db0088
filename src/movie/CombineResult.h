// The outcome of one combine.
#pragma once

#include <vector>

#include <wx/string.h>

struct CombineResult {
    enum class Outcome {
        kDone,          // every readable frame is in the movie
        kNoFrames,      // FrameCounter 0 or no frame file readable: no movie made
        kCannotCreate,  // the first movie file could not be created: nothing written
        kAborted,       // stopped by the progress callback; the parts so far are kept
        kDiskFull,      // the disk-full question was answered No; the parts so far are kept
        kWriteFailed,   // a write or the next part failed; the parts so far are kept
    };

    Outcome outcome = Outcome::kNoFrames;
    std::vector<wxString> movies;  // finished movie files in order
    int framesWritten = 0;
    int framesSkipped = 0;         // missing, unreadable or not encodable
    wxString detail;               // what went wrong, for the log

    bool Succeeded() const { return outcome == Outcome::kDone; }
};
