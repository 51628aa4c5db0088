/*
 * Converts between the movie page's choice indices and formats, film rates and conversions, and
 * gives each format's label, progress and missing-movie texts from one table. Texts are returned
 * untranslated, marked with wxTRANSLATE, so the caller translates them when it shows them.
 * MovieToShow looks on disk to pick what "See Your Movie" opens.
 */
#include "gui/movie/MovieChoices.h"

#include "movie/MovieWriter.h"
#include "movie/SplitMovieWriter.h"

#include <wx/filefn.h>
#include <wx/intl.h>

namespace {
// One row per format: the Format choice entry, the progress dialog's text and the text shown when
// the movie is missing.
struct FormatTexts {
    const char* label;
    const char* progress;
    const char* noMovie;
};

// In MovieFormat's order.
const FormatTexts kFormatTexts[MovieChoices::kFormatCount] = {
    {"AVI", wxTRANSLATE("Combining to a avi file"), wxTRANSLATE("AVI file does not exist!!")},
    {wxTRANSLATE("MP4 (H.264)"), wxTRANSLATE("Combining to an MP4 file"), wxTRANSLATE("MP4 file does not exist!!")},
    {wxTRANSLATE("MKV (FFV1, lossless)"), wxTRANSLATE("Combining to an MKV file"),
     wxTRANSLATE("MKV file does not exist!!")},
};

const FormatTexts& TextsOf(MovieFormat format)
{
    // A format whose value falls outside the table reads as row 0, AVI's texts.
    const int index = MovieChoices::FormatSelection(format);
    return kFormatTexts[index >= 0 && index < MovieChoices::kFormatCount ? index : 0];
}
}

const char* MovieChoices::FormatLabel(MovieFormat format)
{
    return TextsOf(format).label;
}

// Reverse of FormatSelection: 1 is MP4, 2 is MKV, and every other index, -1 for no selection
// included, is AVI.
MovieFormat MovieChoices::FormatOfSelection(int selection)
{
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

// Index 2 and any out-of-range index read as 18 frames per second, matching RateOfSelection so the
// label and the rate used agree.
const char* MovieChoices::RateLabel(int selection)
{
    switch (selection) {
    case 0: return wxTRANSLATE("16 Frames/Sec.");
    case 1: return wxTRANSLATE("16 2/3 Frames/Sec.");
    case 3: return wxTRANSLATE("24 Frames/Sec.");
    default: return wxTRANSLATE("18 Frames/Sec.");
    }
}

FilmSpeed::Rate MovieChoices::RateOfSelection(int selection)
{
    switch (selection) {
    case 0: return FilmSpeed::Rate::k16;
    case 1: return FilmSpeed::Rate::k16Two3;
    case 3: return FilmSpeed::Rate::k24;
    default: return FilmSpeed::Rate::k18;
    }
}

const char* MovieChoices::ConversionLabel(int selection)
{
    switch (selection) {
    case 1: return wxTRANSLATE("Convert to 25");
    case 2: return wxTRANSLATE("Convert to 30");
    default: return wxTRANSLATE("Play at the film's speed");
    }
}

// Index 0 and anything out of range keep the film's own speed.
FilmSpeed::Conversion MovieChoices::ConversionOfSelection(int selection)
{
    switch (selection) {
    case 1: return FilmSpeed::Conversion::k25;
    case 2: return FilmSpeed::Conversion::k30;
    default: return FilmSpeed::Conversion::kNone;
    }
}

const char* MovieChoices::ProgressText(MovieFormat format)
{
    return TextsOf(format).progress;
}

const char* MovieChoices::NoMovieText(MovieFormat format)
{
    return TextsOf(format).noMovie;
}

wxString MovieChoices::MovieToShow(const CombineJob& job)
{
    // With an empty plan folder nothing is shown and the disk is not looked at.
    if (job.planFolder.empty())
        return wxString();
    const wxString movie = MovieWriter::MoviePath(job);
    if (wxFileExists(movie))
        return movie;
    // A split AVI has no single movie file; when part 0 exists the plan folder holding the parts
    // is opened instead.
    if (job.format == MovieFormat::kAvi && wxFileExists(SplitMovieWriter::MoviePath(job.planFolder, job.planName, 0)))
        return job.planFolder;
    return wxString();
}
