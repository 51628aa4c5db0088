#include "movie/LibavMovieWriter.h"

#include "image/STImage.h"
#include "movie/IntraEncoderPool.h"

#include <climits>
#include <cstring>
#include <ctime>
#include <mutex>

#include <unistd.h>

#include <wx/filefn.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/macros.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace {
// The libraries' own chatter (encoder statistics and the like) stays out of the program's
// output; what matters reaches the caller through Detail.
void QuietLibraries()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_ERROR); });
}

wxString ErrorText(int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return wxString::FromUTF8(text);
}

// "2026-12-13T21:40:05.000000Z", the form libavformat reads for creation_time.
std::string CreationTimeNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[40] = {};
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000000Z", &utc);
    return text;
}

// libswscale reads and writes whole vectors, past the end of a row: every row it touches
// has this much room after it, and so has the last.
constexpr int kRowSlack = 64;

int PaddedStride(int bytes)
{
    return FFALIGN(bytes + kRowSlack, 64);
}

// One conversion context per thread: Prepare runs on several threads at once, and a
// context holds state while it converts. The picture is copied into rows with room after
// them, since the canvas has none.
struct ThreadConverter {
    SwsContext* context = nullptr;
    std::vector<uint8_t> padded;
    ~ThreadConverter() { sws_freeContext(context); }
};
thread_local ThreadConverter t_converter;

// The planes of a prepared frame in its buffer (base may be null to learn the size only):
// rows with room after them. The buffer's size, or -1.
int FramePlanes(uint8_t* base, AVPixelFormat pixels, int width, int height, uint8_t* planes[4], int strides[4])
{
    if (av_image_fill_linesizes(strides, pixels, PaddedStride(width)) < 0)
        return -1;
    const ptrdiff_t linesizes[4] = {strides[0], strides[1], strides[2], strides[3]};
    size_t sizes[4] = {};
    if (av_image_fill_plane_sizes(sizes, pixels, height, linesizes) < 0)
        return -1;
    const size_t total = sizes[0] + sizes[1] + sizes[2] + sizes[3] + kRowSlack;
    if (total > INT32_MAX)
        return -1;
    if (base && av_image_fill_pointers(planes, pixels, height, base, strides) < 0)
        return -1;
    return static_cast<int>(total);
}

// The picture's rows with room after each.
const uint8_t* PaddedRows(const STImage& picture, int& stride)
{
    const size_t row = picture.RowSize();
    stride = PaddedStride(static_cast<int>(row));
    t_converter.padded.resize(static_cast<size_t>(stride) * static_cast<size_t>(picture.height) + kRowSlack);
    for (int y = 0; y < picture.height; ++y)
        std::memcpy(&t_converter.padded[static_cast<size_t>(stride) * static_cast<size_t>(y)],
                    picture.data + row * static_cast<size_t>(y), row);
    return t_converter.padded.data();
}

// Encoders at work at once for a format of key frames only. Each holds a packet buffer of
// many times the picture's size (FFV1: about 150 MB for 1182 x 868), so more than two
// would cost far more memory than they save time.
constexpr int kMaxEncoders = 2;

// RGB rows as BGR0 (blue, green, red, an unused byte): a plain shuffle, cheaper than a
// conversion context and needing no room after the rows.
void PackBgr0(const STImage& picture, uint8_t* plane, int stride)
{
    const size_t row = picture.RowSize();
    for (int y = 0; y < picture.height; ++y) {
        const uint8_t* in = picture.data + row * static_cast<size_t>(y);
        uint8_t* out = plane + static_cast<size_t>(stride) * static_cast<size_t>(y);
        for (int x = 0; x < picture.width; ++x, in += 3, out += 4) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = 0;
        }
    }
}

// The movie's only stream.
AVStream* VideoStream(AVFormatContext* format)
{
    return format->streams[0];
}
}

LibavMovieWriter::LibavMovieWriter(const CombineJob& job, const Setup& setup)
    : m_job(job), m_setup(setup), m_path(MovieWriter::MoviePath(job)), m_temporary(m_path + ".tmp")
{
    QuietLibraries();
}

LibavMovieWriter::~LibavMovieWriter()
{
    if (m_format)
        Close();
    Release();
}

void LibavMovieWriter::ConfigureMuxer(AVDictionary*&) const {}

bool LibavMovieWriter::Fail(const wxString& what, int error)
{
    m_failed = true;
    m_detail = what + ": " + ErrorText(error);
    return false;
}

void LibavMovieWriter::Release()
{
    if (m_format && m_format->pb)
        avio_closep(&m_format->pb);
    avformat_free_context(m_format);
    m_format = nullptr;
    m_encoders.reset();
    avcodec_free_context(&m_codec);
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
}

// A new encoder of the movie's size and rate with the format's settings, opened; null
// with the reason in problem. Const: the encoder pool opens more on worker threads.
AVCodecContext* LibavMovieWriter::NewEncoder(std::string& problem) const
{
    const AVCodec* encoder = avcodec_find_encoder_by_name(m_setup.encoder);
    if (!encoder) {
        problem = std::string("this system's FFmpeg has no ") + m_setup.encoder + " encoder";
        return nullptr;
    }
    AVCodecContext* codec = avcodec_alloc_context3(encoder);
    if (!codec) {
        problem = ("cannot set up the encoder: " + ErrorText(AVERROR(ENOMEM))).utf8_string();
        return nullptr;
    }
    const FilmSpeed::Fraction rate = m_job.speed.Movie();
    codec->width = m_job.width;
    codec->height = m_job.height;
    codec->pix_fmt = m_setup.pixels;
    codec->time_base = AVRational{rate.den, rate.num};
    codec->framerate = AVRational{rate.num, rate.den};
    codec->sample_aspect_ratio = AVRational{1, 1};
    if (m_globalHeader)
        codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    Configure(*codec, options);
    const int opened = avcodec_open2(codec, encoder, &options);
    av_dict_free(&options);
    if (opened < 0) {
        problem = (wxString::Format("cannot open the %s encoder: ", m_setup.encoder) + ErrorText(opened)).utf8_string();
        avcodec_free_context(&codec);
    }
    return codec;
}

bool LibavMovieWriter::OpenEncoder()
{
    m_globalHeader = (m_format->oformat->flags & AVFMT_GLOBALHEADER) != 0;
    std::string problem;
    m_codec = NewEncoder(problem);
    if (!m_codec) {
        m_detail = wxString::FromUTF8(problem);
        return false;
    }
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    if (!m_frame || !m_packet)
        return Fail("cannot set up the encoder", AVERROR(ENOMEM));
    m_frame->format = m_setup.pixels;
    m_frame->width = m_job.width;
    m_frame->height = m_job.height;
    // Key frames only: the encoders of the pool take the pictures, this one none.
    int error = m_setup.keyFramesOnly ? 0 : av_frame_get_buffer(m_frame, 0);
    if (error >= 0)
        error = avcodec_parameters_from_context(VideoStream(m_format)->codecpar, m_codec);
    if (error < 0)
        return Fail("cannot set up the encoder", error);
    AVStream* stream = VideoStream(m_format);
    stream->time_base = m_codec->time_base;
    stream->avg_frame_rate = stream->r_frame_rate = m_codec->framerate;
    if (m_setup.keyFramesOnly) {
        const uint8_t* header = m_codec->extradata;
        std::vector<uint8_t> streamHeader(header, header ? header + m_codec->extradata_size : header);
        m_encoders = std::make_unique<IntraEncoderPool>([this](std::string& why) { return NewEncoder(why); },
                                                        FramePlanes, m_setup.pixels, m_job.width, m_job.height,
                                                        std::move(streamHeader), kMaxEncoders);
    }
    return true;
}

bool LibavMovieWriter::OpenFile(const wxString& temporary)
{
    // Always a file: a path such as "x:y/..." or "pipe:1/..." must never name one of
    // FFmpeg's protocols.
    const wxString url = "file:" + temporary;
    int error = avformat_alloc_output_context2(&m_format, nullptr, m_setup.muxer, url.utf8_str());
    if (error < 0 || !m_format)
        return Fail("cannot set up the " + wxString(m_setup.muxer) + " container", error);
    if (!avformat_new_stream(m_format, nullptr))
        return Fail("cannot set up the movie's stream", AVERROR(ENOMEM));
    av_dict_set(&m_format->metadata, "title", m_job.planName.utf8_str(), 0);
    av_dict_set(&m_format->metadata, "creation_time", CreationTimeNow().c_str(), 0);
    if (!OpenEncoder())
        return false;
    error = avio_open(&m_format->pb, url.utf8_str(), AVIO_FLAG_WRITE);
    if (error < 0)
        return Fail("cannot create " + m_path, error);
    AVDictionary* options = nullptr;
    ConfigureMuxer(options);
    error = avformat_write_header(m_format, &options);
    av_dict_free(&options);
    if (error < 0)
        return Fail("writing " + m_path + " failed", error);
    m_headerWritten = true;
    avio_flush(m_format->pb);
    m_completeBytes = avio_tell(m_format->pb);
    return m_format->pb->error == 0 || Fail("writing " + m_path + " failed", m_format->pb->error);
}

bool LibavMovieWriter::Open()
{
    m_movies.clear();
    m_detail.clear();
    m_failed = false;
    m_nextPts = m_packetsWritten = 0;
    // A folder in the movie's place would only show when the finished file is renamed.
    if (wxDirExists(m_path) || !OpenFile(m_temporary)) {
        if (m_detail.empty() || wxDirExists(m_path))
            m_detail = "cannot create " + m_path;
        Release();
        wxRemoveFile(m_temporary);
        return false;
    }
    return true;
}

bool LibavMovieWriter::Fits(const STImage& picture) const
{
    return picture.bits == 8 && picture.channels == 3 && picture.width == m_job.width &&
           picture.height == m_job.height;
}

// The picture converted into planes of the encoder's pixel format.
bool LibavMovieWriter::Draw(const STImage& picture, uint8_t* const planes[4], const int strides[4]) const
{
    if (m_setup.pixels == AV_PIX_FMT_BGR0) {
        PackBgr0(picture, planes[0], strides[0]);
        return true;
    }
    t_converter.context = sws_getCachedContext(t_converter.context, picture.width, picture.height, AV_PIX_FMT_RGB24,
                                               picture.width, picture.height, m_setup.pixels, SWS_BILINEAR, nullptr,
                                               nullptr, nullptr);
    if (!t_converter.context)
        return false;
    int sourceStride[1] = {0};
    const uint8_t* source[1] = {PaddedRows(picture, sourceStride[0])};
    return sws_scale(t_converter.context, source, sourceStride, 0, picture.height, planes, strides) == picture.height;
}

bool LibavMovieWriter::Prepare(const STImage& picture, std::vector<uint8_t>& frame, std::string* problem) const
{
    if (!Fits(picture))
        return false;
    // Key frames only: encoded here, on this thread, while other threads encode others.
    if (m_encoders) {
        const auto draw = [&](uint8_t* const planes[4], const int strides[4]) { return Draw(picture, planes, strides); };
        return m_encoders->Encode(draw, frame, problem);
    }
    uint8_t* planes[4] = {};
    int strides[4] = {};
    const int bytes = FramePlanes(nullptr, m_setup.pixels, picture.width, picture.height, planes, strides);
    if (bytes <= 0)
        return false;
    frame.resize(static_cast<size_t>(bytes));
    FramePlanes(frame.data(), m_setup.pixels, picture.width, picture.height, planes, strides);
    return Draw(picture, planes, strides);
}

// m_packet, in the encoder's time base, goes to the file.
bool LibavMovieWriter::WritePacket()
{
    av_packet_rescale_ts(m_packet, m_codec->time_base, VideoStream(m_format)->time_base);
    m_packet->stream_index = 0;
    const int written = av_interleaved_write_frame(m_format, m_packet);
    if (written < 0)
        return Fail("writing " + m_path + " failed", written);
    if (m_setup.keepWhatWasWritten) {
        av_write_frame(m_format, nullptr);  // ends the cluster: the frame is complete on disk
        avio_flush(m_format->pb);
        if (m_format->pb->error < 0)
            return Fail("writing " + m_path + " failed", m_format->pb->error);
        m_completeBytes = avio_tell(m_format->pb);
    }
    ++m_packetsWritten;
    return true;
}

// Every packet the encoder has ready goes to the file.
bool LibavMovieWriter::WritePackets()
{
    for (;;) {
        const int received = avcodec_receive_packet(m_codec, m_packet);
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            return true;
        if (received < 0)
            return Fail("encoding " + m_path + " failed", received);
        if (!WritePacket())
            return false;
    }
}

bool LibavMovieWriter::Send(const AVFrame* frame)
{
    const int sent = avcodec_send_frame(m_codec, frame);
    if (sent < 0)
        return Fail("encoding " + m_path + " failed", sent);
    return WritePackets();
}

// A packet Prepare encoded: the next frame of the file.
bool LibavMovieWriter::WriteEncoded(const uint8_t* data, uint32_t length)
{
    av_packet_unref(m_packet);
    const int made = length > INT_MAX ? AVERROR(EINVAL) : av_new_packet(m_packet, static_cast<int>(length));
    if (made < 0)
        return Fail("encoding " + m_path + " failed", made);
    std::memcpy(m_packet->data, data, length);
    m_packet->pts = m_packet->dts = m_nextPts++;
    m_packet->flags |= AV_PKT_FLAG_KEY;
    return WritePacket();
}

bool LibavMovieWriter::Add(const uint8_t* data, uint32_t length)
{
    if (!m_format || m_failed)
        return false;
    if (m_encoders)
        return WriteEncoded(data, length);
    uint8_t* planes[4] = {};
    int strides[4] = {};
    const int bytes = FramePlanes(const_cast<uint8_t*>(data), m_setup.pixels, m_job.width, m_job.height, planes, strides);
    if (bytes < 0 || length != static_cast<uint32_t>(bytes))
        return Fail("a frame of the wrong size for " + m_path, AVERROR(EINVAL));
    const int writable = av_frame_make_writable(m_frame);
    if (writable < 0)
        return Fail("encoding " + m_path + " failed", writable);
    av_image_copy(m_frame->data, m_frame->linesize, const_cast<const uint8_t**>(planes), strides, m_setup.pixels,
                  m_job.width, m_job.height);
    m_frame->pts = m_nextPts++;
    return Send(m_frame);
}

// Drains the encoder, writes the container's trailer and gives the file its name.
bool LibavMovieWriter::FinishFile()
{
    if (!Send(nullptr))
        return false;
    const int trailer = av_write_trailer(m_format);
    if (trailer < 0)
        return Fail("writing " + m_path + " failed", trailer);
    const int closed = avio_closep(&m_format->pb);
    if (closed < 0)
        return Fail("writing " + m_path + " failed", closed);
    m_movies.push_back(m_temporary);
    return true;
}

// A full disk or a failed write: a container that plays without its trailer keeps the
// frames that reached the disk whole, cut right after the last of them.
void LibavMovieWriter::KeepWhatWasWritten()
{
    if (m_format->pb)
        avio_closep(&m_format->pb);
    if (m_setup.keepWhatWasWritten && m_headerWritten && m_packetsWritten > 0 &&
        truncate(m_temporary.fn_str(), m_completeBytes) == 0) {
        m_movies.push_back(m_temporary);
        // Named without its path: the combine may give it another name than the plan's.
        m_detail += wxString::Format("; the movie keeps the first %lld frames", static_cast<long long>(m_packetsWritten));
        return;
    }
    wxRemoveFile(m_temporary);
}

bool LibavMovieWriter::Close()
{
    if (!m_format)
        return !m_failed;
    const bool finished = !m_failed && FinishFile();
    if (!finished)
        KeepWhatWasWritten();
    Release();
    return finished;
}
