/*
 * Chooses the writer class for a job's format and builds the movie path from the plan folder, name
 * and extension.
 */
#include "movie/MovieWriter.h"

#include "movie/MkvMovieWriter.h"
#include "movie/Mp4MovieWriter.h"
#include "movie/SplitMovieWriter.h"

#include <wx/filename.h>

std::unique_ptr<MovieWriter> MovieWriter::ForJob(const CombineJob& job)
{
    switch (job.format) {
    case MovieFormat::kMp4: return std::make_unique<Mp4MovieWriter>(job);
    case MovieFormat::kMkv: return std::make_unique<MkvMovieWriter>(job);
    // AVI, and any format value not listed, falls through to the split AVI writer.
    case MovieFormat::kAvi: break;
    }
    return std::make_unique<SplitMovieWriter>(job);
}

wxString MovieWriter::MoviePath(const CombineJob& job)
{
    return wxFileName(job.planFolder, job.planName + MovieFormatExtension(job.format)).GetFullPath();
}
