// "MP4 (H.264)": libx264 at constant quality (CRF 18, preset medium) in 4:2:0, in an MP4
// whose index comes first (+faststart) so it plays while it downloads. An MP4 is
// unplayable without the index written at its end, so a write that fails midway (a full
// disk) leaves no file: the failure is reported and the frame files stay.
#pragma once

#include "movie/LibavMovieWriter.h"

class Mp4MovieWriter : public LibavMovieWriter {
public:
    explicit Mp4MovieWriter(const CombineJob& job);

private:
    void Configure(AVCodecContext& codec, AVDictionary*& options) const override;
    void ConfigureMuxer(AVDictionary*& options) const override;
};
