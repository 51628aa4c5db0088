/*
 * Holds one set of FFmpeg demuxer, decoder, frame, packet and scaler. Open frees any previous set
 * and builds a new one restricted to local files. Next pulls a decoded frame through Receive, and
 * Convert writes it as RGB cut to the requested size. Close frees everything and resets the stream
 * and drain state, so one object can be opened again and again.
 */
#include "MediaDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace {

// Containers a home movie comes in; nothing that names other files.
const char kVideoFormats[] = "mov,mp4,matroska,webm,avi,mpeg,mpegts,ogg,flv,asf,dv";

const AVInputFormat* PictureFormat(const std::string& path)
{
    // A name without a dot gives npos + 1 = 0, so the whole name becomes the extension, which
    // picks the JPEG reader.
    std::string extension = path.substr(path.find_last_of('.') + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // A fixed pipe demuxer chosen by extension stops FFmpeg from probing the format or reading the
    // name as an image sequence pattern.
    return av_find_input_format(extension == "png" ? "png_pipe" : "jpeg_pipe");
}

}  // namespace

MediaDecoder::MediaDecoder() = default;

MediaDecoder::~MediaDecoder()
{
    Close();
}

void MediaDecoder::Close()
{
    sws_freeContext(m_scaler);
    // Unlike the av_*_free calls, sws_freeContext leaves the pointer set, so it is cleared here
    // for sws_getCachedContext and a later Close.
    m_scaler = nullptr;
    av_packet_free(&m_packet);
    av_frame_free(&m_frame);
    avcodec_free_context(&m_codec);
    avformat_close_input(&m_format);
    m_stream = -1;
    m_draining = false;
}

bool MediaDecoder::Open(const std::string& path, Kind kind, std::string* problem)
{
    Close();
    AVDictionary* options = nullptr;
    // Only the file protocol is allowed, and for video only the containers listed above.
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    if (kind == Kind::Video)
        av_dict_set(&options, "format_whitelist", kVideoFormats, 0);
    const AVInputFormat* format = kind == Kind::Picture ? PictureFormat(path) : nullptr;
    // "file:" keeps a name with a colon from choosing a protocol.
    const std::string url = "file:" + path;
    const int opened = avformat_open_input(&m_format, url.c_str(), format, &options);
    av_dict_free(&options);
    if (opened < 0 || avformat_find_stream_info(m_format, nullptr) < 0) {
        *problem = "cannot open " + path;
        Close();
        return false;
    }
    const AVCodec* decoder = nullptr;
    m_stream = av_find_best_stream(m_format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (m_stream < 0 || !decoder || !(m_codec = avcodec_alloc_context3(decoder)) ||
        avcodec_parameters_to_context(m_codec, m_format->streams[m_stream]->codecpar) < 0 ||
        avcodec_open2(m_codec, decoder, nullptr) < 0) {
        *problem = "no picture to decode in " + path;
        Close();
        return false;
    }
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    return m_frame && m_packet;
}

// Decodes until a frame is out; false at the end of the file or on an error.
bool MediaDecoder::Receive()
{
    for (;;) {
        const int got = avcodec_receive_frame(m_codec, m_frame);
        if (got == 0)
            return true;
        // EAGAIN means the decoder wants more input. Any other code, or EAGAIN once draining has
        // begun, ends the stream.
        if (got != AVERROR(EAGAIN) || m_draining)
            return false;
        if (av_read_frame(m_format, m_packet) < 0) {
            // At the end of input, a null packet switches the decoder to draining, so frames it
            // still holds come out.
            m_draining = true;
            avcodec_send_packet(m_codec, nullptr);
            continue;
        }
        const bool ours = m_packet->stream_index == m_stream;
        // Packets of other streams are dropped without counting as an error.
        const int sent = ours ? avcodec_send_packet(m_codec, m_packet) : 0;
        av_packet_unref(m_packet);
        // An EAGAIN from sending is passed over, and the loop goes back to receiving.
        if (sent < 0 && sent != AVERROR(EAGAIN))
            return false;
    }
}

bool MediaDecoder::Next(int width, int height, RgbImage* out)
{
    if (!m_codec || !Receive())
        return false;
    Convert(width, height, out);
    return true;
}

// Scales so the picture covers width x height, then keeps the middle.
void MediaDecoder::Convert(int width, int height, RgbImage* out)
{
    const int sw = m_frame->width, sh = m_frame->height;
    if (width <= 0 || height <= 0) {
        width = sw;
        height = sh;
    }
    // The larger ratio makes the scaled picture cover the target both ways. A 1920x1080 frame into
    // 720x576 scales by max(0.375, 0.533) = 0.533, to about 1024x576.
    const double scale = std::max(double(width) / sw, double(height) / sh);
    // ceil and max keep each scaled side at or above the target despite rounding, so the crop
    // below never reads outside m_scaled.
    const int cw = std::max(width, int(std::ceil(sw * scale))), ch = std::max(height, int(std::ceil(sh * scale)));
    m_scaler = sws_getCachedContext(m_scaler, sw, sh, AVPixelFormat(m_frame->format), cw, ch, AV_PIX_FMT_RGB24,
                                    SWS_BICUBIC, nullptr, nullptr, nullptr);
    m_scaled.Resize(cw, ch);
    uint8_t* planes[4] = {m_scaled.pixels.data(), nullptr, nullptr, nullptr};
    int strides[4] = {cw * 3, 0, 0, 0};
    out->Resize(width, height);
    // Without a scaler, or when fewer rows come back than expected, the output is filled with
    // mid-grey instead.
    if (!m_scaler || sws_scale(m_scaler, m_frame->data, m_frame->linesize, 0, sh, planes, strides) != ch) {
        std::fill(out->pixels.begin(), out->pixels.end(), uint8_t(128));
        return;
    }
    // The crop is centred: in the example, left is (1024 - 720) / 2 = 152.
    const int left = (cw - width) / 2, top = (ch - height) / 2;
    for (int y = 0; y < height; ++y)
        std::memcpy(out->Row(y), m_scaled.Row(top + y) + 3 * left, size_t(width) * 3);
}
