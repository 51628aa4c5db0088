#include "movie/Mp4MovieWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
}

Mp4MovieWriter::Mp4MovieWriter(const CombineJob& job)
    : LibavMovieWriter(job, Setup{"mp4", "libx264", AV_PIX_FMT_YUV420P, false, false})
{
}

void Mp4MovieWriter::Configure(AVCodecContext& codec, AVDictionary*& options) const
{
    // libswscale converts with the BT.601 matrix into the limited range: say so, so
    // players do not guess.
    codec.thread_count = 0;  // x264's own choice of threads
    codec.color_range = AVCOL_RANGE_MPEG;
    codec.colorspace = AVCOL_SPC_SMPTE170M;
    codec.color_primaries = AVCOL_PRI_SMPTE170M;
    codec.color_trc = AVCOL_TRC_SMPTE170M;
    av_dict_set(&options, "crf", "18", 0);
    av_dict_set(&options, "preset", "medium", 0);
}

void Mp4MovieWriter::ConfigureMuxer(AVDictionary*& options) const
{
    av_dict_set(&options, "movflags", "+faststart", 0);
}
