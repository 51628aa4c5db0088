// A video file as a reel's content: its frames in order, one per film frame, from the
// start again past its end.
#include "ReelSettings.h"
#include "TempDir.h"
#include "VirtualReel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

constexpr int kW = 64, kH = 48;
// Grey level of video frame i.
int Level(int i)
{
    return 40 + 50 * i;
}

// An MJPEG AVI of `count` flat grey frames.
bool WriteVideo(const std::string& path, int count)
{
    AVFormatContext* format = nullptr;
    if (avformat_alloc_output_context2(&format, nullptr, "avi", path.c_str()) < 0)
        return false;
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> holder(format, [](AVFormatContext* f) {
        if (f->pb)
            avio_closep(&f->pb);
        avformat_free_context(f);
    });
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    AVStream* stream = avformat_new_stream(format, nullptr);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> codecHolder(
        context, [](AVCodecContext* c) { avcodec_free_context(&c); });
    context->width = kW;
    context->height = kH;
    context->pix_fmt = AV_PIX_FMT_YUVJ420P;
    context->time_base = {1, 18};
    if (!stream || avcodec_open2(context, codec, nullptr) < 0 ||
        avcodec_parameters_from_context(stream->codecpar, context) < 0)
        return false;
    stream->time_base = context->time_base;
    if (avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0 || avformat_write_header(format, nullptr) < 0)
        return false;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    frame->format = context->pix_fmt;
    frame->width = kW;
    frame->height = kH;
    bool ok = av_frame_get_buffer(frame, 0) == 0;
    for (int i = 0; ok && i <= count; ++i) {
        if (i < count) {
            av_frame_make_writable(frame);
            for (int p = 0; p < 3; ++p)
                for (int y = 0; y < (p ? kH / 2 : kH); ++y)
                    std::fill_n(frame->data[p] + y * frame->linesize[p], p ? kW / 2 : kW, uint8_t(p ? 128 : Level(i)));
            frame->pts = i;
        }
        ok = avcodec_send_frame(context, i < count ? frame : nullptr) == 0;
        while (ok && avcodec_receive_packet(context, packet) == 0) {
            av_packet_rescale_ts(packet, context->time_base, stream->time_base);
            packet->stream_index = stream->index;
            ok = av_interleaved_write_frame(format, packet) == 0;
        }
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    return ok && av_write_trailer(format) == 0;
}

TEST(ReelVideoTest, AVideosFramesAreFilmedInOrderAndStartAgain)
{
    TempDir dir;
    const std::string path = dir.File("film.avi");
    ASSERT_TRUE(WriteVideo(path, 3));
    ReelSettings settings;
    settings.content = path;
    std::string problem;
    auto reel = VirtualReel::Create(settings, 32, 24, &problem);
    ASSERT_TRUE(reel) << problem;
    // Forward, past the end, and back again.
    for (int f : {0, 1, 2, 3, 4, 1, 0}) {
        RgbImage picture;
        ASSERT_TRUE(reel->Render(f, VirtualReel::Look::Faulted, &picture)) << "frame " << f;
        EXPECT_NEAR(picture.Row(12)[16 * 3 + 1], Level(f % 3), 6) << "frame " << f;
    }
}

// A file that is no video, or a list that would make FFmpeg open other files or
// addresses, is refused with a reason.
TEST(ReelVideoTest, OnlyAVideoFileItselfIsRead)
{
    TempDir dir;
    ASSERT_TRUE(WriteVideo(dir.File("film.avi"), 2));
    const std::pair<const char*, const char*> files[] = {
        {"notes.mp4", "not a video"},
        {"list.mp4", "ffconcat version 1.0\nfile 'film.avi'\n"},
        {"stream.mp4", "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nfilm.avi\n#EXT-X-ENDLIST\n"},
    };
    for (const auto& [name, text] : files) {
        std::ofstream(dir.File(name)) << text;
        ReelSettings settings;
        settings.content = dir.File(name);
        std::string problem;
        EXPECT_FALSE(VirtualReel::Create(settings, 32, 24, &problem)) << name;
        EXPECT_FALSE(problem.empty()) << name;
    }
}

}  // namespace
