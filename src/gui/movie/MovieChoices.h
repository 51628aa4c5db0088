// The movie page's format and output-size choices without the page: what each entry of
// the "Format" choice says, what goes with a format (the split choice, the progress and
// missing-movie texts) and which file "See Your Movie" opens.
#pragma once

#include "movie/CombineJob.h"
#include "plan/MovieFormat.h"

#include <wx/gdicmn.h>
#include <wx/string.h>

class MovieChoices {
public:
    static constexpr int kFormatCount = 3;
    static constexpr int kSizeCount = 3;
    static constexpr int kRateCount = 4;
    static constexpr int kConversionCount = 3;

    // The entry of the "Format" choice, untranslated.
    static const char* FormatLabel(MovieFormat format);
    // Entries follow MovieFormat's order; anything out of range is AVI.
    static int FormatSelection(MovieFormat format) { return static_cast<int>(format); }
    static MovieFormat FormatOfSelection(int selection);
    // The entry of the "Output Size" choice, untranslated: "1080p", "720p", "Original".
    static const char* SizeLabel(int selection);
    static wxSize OutputSize(int selection) { return CombineJob::OutputSizeForSelection(selection); }

    // The "Frame Rate" entries, the film's speeds from the slowest, untranslated; and the
    // "Movie Rate" entries: the film's speed, 25 or 30. Out of range reads as 18 and as
    // the film's speed.
    static const char* RateLabel(int selection);
    static FilmSpeed::Rate RateOfSelection(int selection);
    static int RateSelection(FilmSpeed::Rate rate) { return static_cast<int>(rate); }
    static const char* ConversionLabel(int selection);
    static FilmSpeed::Conversion ConversionOfSelection(int selection);
    static int ConversionSelection(FilmSpeed::Conversion conversion) { return static_cast<int>(conversion); }

    // Only AVI is split into parts.
    static bool SplitApplies(MovieFormat format) { return format == MovieFormat::kAvi; }
    // What the progress dialog says while combining, untranslated.
    static const char* ProgressText(MovieFormat format);
    // What "See Your Movie" says when the job's movie is not there, untranslated.
    static const char* NoMovieText(MovieFormat format);
    // What "See Your Movie" opens for the job: its movie file; for AVI split into parts
    // the plan folder holding them; empty text when neither is there.
    static wxString MovieToShow(const CombineJob& job);
};
