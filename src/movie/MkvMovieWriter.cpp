#include "movie/MkvMovieWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
}

MkvMovieWriter::MkvMovieWriter(const CombineJob& job)
    : LibavMovieWriter(job, Setup{"matroska", "ffv1", AV_PIX_FMT_BGR0, true, true})
{
}

void MkvMovieWriter::Configure(AVCodecContext& codec, AVDictionary*& options) const
{
    // One thread per encoder: this FFmpeg's FFV1 slice threads race on shared encoder
    // memory (the thread checker reports it). Every frame a key frame instead, so the
    // combine's workers encode frames in parallel, each with its own encoder; a key frame
    // every frame is also what archives want of a master (any frame decodes on its own).
    codec.thread_count = 1;
    codec.gop_size = 1;
    av_dict_set(&options, "level", "3", 0);
    av_dict_set(&options, "slices", "4", 0);
    av_dict_set(&options, "slicecrc", "1", 0);
}
