// What one combine works on: the plan's frames and the movie's format. Filled from the
// plan and the movie page's choices (or the command line); the engine reads no globals.
#pragma once

#include "plan/FilmSpeed.h"
#include "plan/MovieFormat.h"
#include "restore/RestoreSteps.h"

#include <cstdint>

#include <wx/gdicmn.h>
#include <wx/string.h>

class CurrentPlan;

struct CombineJob {
    static constexpr uint64_t kSplit2GB = 2000000000ull;
    static constexpr uint64_t kSplit1GB = 1000000000ull;
    // What the 32-bit sizes of one AVI file can hold (STAVIFile::kMaxFileBytes).
    static constexpr uint64_t kAviMaxFileBytes = 0xFFFFFFFFull;

    wxString planFolder;
    wxString planName;
    int frameCounter = 0;  // frames 0 .. frameCounter - 1
    int dirCounter = 0;    // capture folders 0 .. dirCounter - 1
    FilmSpeed speed;       // the film's speed and the movie's rate
    int width = 1920;
    int height = 1080;
    MovieFormat format = MovieFormat::kAvi;
    uint64_t splitLimit = kSplit2GB;  // a part is closed once it reaches this; 0: no limit (AVI only)
    int jpegQuality = -1;             // the controller's JPEG quality; -1 the encoder default
    // Hard ceiling of one file, whatever the split limit: beyond it the 32-bit RIFF sizes
    // would overflow, so the movie continues in the next part instead.
    uint64_t fileCeiling = kAviMaxFileBytes;
    // Threads making frames ahead of the writer: 0 two per core of the machine (at most
    // four), 1 everything on the calling thread. The movie is the same either way.
    int threads = 0;
    // Restoration of the frames on their way into the movie; the frame files stay as they are.
    RestoreSteps restore;

    // Plan folder, name, counters, frame-rate, format and restoration choice of the plan.
    static CombineJob FromPlan(const CurrentPlan& plan);
    // The split drop-down: 0 "2GB", 1 "1GB", anything else "No split".
    static uint64_t SplitLimitForSelection(int selection);
    // The size drop-down: 0 "1080p" (1920 x 1080), 1 "720p" (1280 x 720), 2 "Original"
    // (0 x 0: the size of the first readable frame).
    static wxSize OutputSizeForSelection(int selection);
    static bool IsOriginalSize(int width, int height) { return width <= 0 || height <= 0; }
};
