// "MKV (FFV1, lossless)": FFV1 version 3 with a CRC in every slice, in RGB (bgr0) so the
// pictures come back bit for bit, every frame a key frame, in Matroska. Every frame reaches the file whole before
// the next, so when a write fails (a full disk) the file is kept, cut after its last
// complete frame, and plays up to there.
#pragma once

#include "movie/LibavMovieWriter.h"

class MkvMovieWriter : public LibavMovieWriter {
public:
    explicit MkvMovieWriter(const CombineJob& job);

private:
    void Configure(AVCodecContext& codec, AVDictionary*& options) const override;
};
