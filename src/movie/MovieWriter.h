// What the combine engine writes its frames through, whatever the movie format. The
// engine's worker threads turn each output picture into the writer's own frame data with
// Prepare (several at once); the engine's thread then hands the frames to Add in order.
#pragma once

#include "movie/CombineJob.h"

#include <cstdint>
#include <memory>
#include <vector>

#include <wx/string.h>

class STImage;

class MovieWriter {
public:
    virtual ~MovieWriter() = default;

    // Creates the movie file. False (and nothing left on disk) when it cannot.
    virtual bool Open() = 0;
    // One output picture (8-bit RGB of the job's size) as the frame data Add takes.
    // Const and free of shared state: called on several threads at once, so it never logs:
    // an encoder's message goes to `problem` for the caller's thread to log.
    virtual bool Prepare(const STImage& picture, std::vector<uint8_t>& frame, std::string* problem) const = 0;
    // Appends one prepared frame. False when writing failed.
    virtual bool Add(const uint8_t* data, uint32_t length) = 0;
    // Finishes the movie. False when it could not be finished.
    virtual bool Close() = 0;

    // Movie files that can be played, in order, under their temporary names (the movie
    // path + ".tmp"): the combine gives them their names (MoviePlacement).
    virtual const std::vector<wxString>& Movies() const = 0;
    // What went wrong, for the log and the user.
    virtual const wxString& Detail() const = 0;

    // The writer of the job's format.
    static std::unique_ptr<MovieWriter> ForJob(const CombineJob& job);
    // The unnumbered movie path: folder + name + the format's extension.
    static wxString MoviePath(const CombineJob& job);
};
