/*
 * Converts movie formats to their plan words and file extensions, and parses those words back.
 */
#include "plan/MovieFormat.h"

wxString MovieFormatWord(MovieFormat format)
{
    switch (format) {
    case MovieFormat::kMp4: return "mp4";
    case MovieFormat::kMkv: return "mkv";
    case MovieFormat::kAvi: break;
    }
    return "avi";
}

bool ParseMovieFormat(const wxString& word, MovieFormat& format)
{
    for (MovieFormat candidate : {MovieFormat::kAvi, MovieFormat::kMp4, MovieFormat::kMkv}) {
        // Surrounding spaces are stripped and case is ignored, so " MP4 " parses as MP4.
        if (word.Strip(wxString::both).IsSameAs(MovieFormatWord(candidate), false)) {
            format = candidate;
            return true;
        }
    }
    return false;
}

wxString MovieFormatExtension(MovieFormat format)
{
    return "." + MovieFormatWord(format);
}
