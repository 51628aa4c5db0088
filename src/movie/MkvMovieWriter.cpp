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
    codec.thread_type = FF_THREAD_SLICE;
    codec.thread_count = 0;
    av_dict_set(&options, "level", "3", 0);
    av_dict_set(&options, "slicecrc", "1", 0);
}
