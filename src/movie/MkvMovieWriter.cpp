#include "movie/MkvMovieWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
}

MkvMovieWriter::MkvMovieWriter(const CombineJob& job)
    : LibavMovieWriter(job, Setup{"matroska", "ffv1", AV_PIX_FMT_BGR0, true})
{
}

void MkvMovieWriter::Configure(AVCodecContext& codec, AVDictionary*& options) const
{
    // One thread: this FFmpeg's FFV1 slice threads race on shared encoder memory (the
    // thread checker reports it), and the combine's workers already make the frames ahead.
    codec.thread_count = 1;
    av_dict_set(&options, "level", "3", 0);
    av_dict_set(&options, "slices", "4", 0);
    av_dict_set(&options, "slicecrc", "1", 0);
}
