// How the combine engine talks to whoever runs it (the movie page or the command line).
// All of them are called on the thread that runs CombineToAvi. Unset ones take the
// defaults noted.
#pragma once

#include <cstdint>
#include <functional>

#include <wx/string.h>

struct CombineCallbacks {
    // Before frame `frame` of `total`; false stops the combine (the user aborted).
    // Default: go on.
    std::function<bool(int frame, int total)> progress;
    // The question "Disk is full. Do you want to continue?": true (Yes) checks the space
    // again, false stops the combine. Default: false.
    std::function<bool()> continueWhenDiskFull;
    // Free bytes of the volume that holds folder; false when unknown. Default: the
    // toolkit's disk-space query.
    std::function<bool(const wxString& folder, uint64_t& freeBytes)> freeSpace;
};
