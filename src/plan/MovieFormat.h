// The kinds of movie a combine writes, in the order of the movie page's "Format" choice.
// A plan remembers its choice under the key "MovieFormat"; a plan file without the key
// (every older one) combines to AVI.
#pragma once

#include <wx/string.h>

enum class MovieFormat {
    kAvi = 0,  // "AVI": MJPEG, split into parts when asked
    kMp4 = 1,  // "MP4 (H.264)"
    kMkv = 2,  // "MKV (FFV1, lossless)"
};

// "avi", "mp4" or "mkv": the word in the plan file and on the command line.
wxString MovieFormatWord(MovieFormat format);
// The format a word names (case does not matter); false, and format unchanged, for any
// other word.
bool ParseMovieFormat(const wxString& word, MovieFormat& format);
// The file extension with its dot: ".avi", ".mp4", ".mkv".
wxString MovieFormatExtension(MovieFormat format);
