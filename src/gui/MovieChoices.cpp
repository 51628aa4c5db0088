/*
 * Turns movie formats and dialog selection indexes into labels and messages, and picks what a
 * finished combine job can show. The texts are wrapped in wxTRANSLATE, which only marks them for
 * the catalogue and returns them untranslated, so callers translate them.
 */
#include "gui/MovieChoices.h"

#include "movie/MovieWriter.h"
#include "movie/SplitMovieWriter.h"

#include <wx/filefn.h>
#include <wx/intl.h>

const char* MovieChoices::FormatLabel(MovieFormat format)
{
    switch (format) {
    case MovieFormat::kMp4: return wxTRANSLATE("MP4 (H.264)");
    case MovieFormat::kMkv: return wxTRANSLATE("MKV (FFV1, lossless)");
    // The AVI label is returned without a translation mark.
    case MovieFormat::kAvi: break;
    }
    return "AVI";
}

MovieFormat MovieChoices::FormatOfSelection(int selection)
{
    // Selection 1 is MP4 and 2 is MKV; 0 and any other index, -1 included, give AVI.
    switch (selection) {
    case 1: return MovieFormat::kMp4;
    case 2: return MovieFormat::kMkv;
    default: return MovieFormat::kAvi;
    }
}

const char* MovieChoices::SizeLabel(int selection)
{
    switch (selection) {
    case 0: return "1080p";
    case 1: return "720p";
    default: return wxTRANSLATE("Original");
    }
}

const char* MovieChoices::ProgressText(MovieFormat format)
{
    switch (format) {
    case MovieFormat::kMp4: return wxTRANSLATE("Combining to an MP4 file");
    case MovieFormat::kMkv: return wxTRANSLATE("Combining to an MKV file");
    case MovieFormat::kAvi: break;
    }
    return wxTRANSLATE("Combining to a avi file");
}

const char* MovieChoices::NoMovieText(MovieFormat format)
{
    switch (format) {
    case MovieFormat::kMp4: return wxTRANSLATE("MP4 file does not exist!!");
    case MovieFormat::kMkv: return wxTRANSLATE("MKV file does not exist!!");
    case MovieFormat::kAvi: break;
    }
    return wxTRANSLATE("AVI file does not exist!!");
}

wxString MovieChoices::MovieToShow(const CombineJob& job)
{
    // Without a plan folder there is no job result to show.
    if (job.planFolder.empty())
        return wxString();
    const wxString movie = MovieWriter::MoviePath(job);
    if (wxFileExists(movie))
        return movie;
    // An AVI job written in split parts has no single movie file; when part 0 exists, the folder
    // is shown instead.
    if (job.format == MovieFormat::kAvi && wxFileExists(SplitMovieWriter::MoviePath(job.planFolder, job.planName, 0)))
        return job.planFolder;
    return wxString();
}
