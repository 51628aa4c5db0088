/*
 * Lends encoders to threads: Encode borrows an idle one, or opens one while fewer than the limit
 * exist. It lets the caller draw into a fresh pooled buffer and takes back one key-frame packet. A
 * successful encoder goes back to the idle list; a failed one is freed and its slot released.
 * m_open counts idle and lent encoders, and every return or discard wakes one waiter.
 */
#include "movie/IntraEncoderPool.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
}

namespace {
std::string ErrorText(const char* what, int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return std::string(what) + ": " + text;
}
}

// An encoder with its picture buffers: the encoder may keep a reference to the last
// picture, so the next one is drawn into another buffer of the same pool.
struct IntraEncoderPool::Encoder {
    AVCodecContext* codec = nullptr;
    AVBufferPool* pictures = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    ~Encoder()
    {
        avcodec_free_context(&codec);
        av_frame_free(&frame);
        av_packet_free(&packet);
        av_buffer_pool_uninit(&pictures);
    }
};

IntraEncoderPool::IntraEncoderPool(Opener opener, Layout layout, AVPixelFormat pixels, int width, int height,
                                   std::vector<uint8_t> streamHeader, int maxEncoders)
    : m_opener(std::move(opener)), m_layout(layout), m_pixels(pixels), m_width(width), m_height(height),
      m_streamHeader(std::move(streamHeader)), m_maxEncoders(std::max(maxEncoders, 1))
{
    uint8_t* planes[4] = {};
    int strides[4] = {};
    // With a null base the layout gives only each buffer's size; 0 or -1 makes every later Borrow
    // fail.
    m_pictureBytes = m_layout(nullptr, m_pixels, m_width, m_height, planes, strides);
}

IntraEncoderPool::~IntraEncoderPool() = default;

std::unique_ptr<IntraEncoderPool::Encoder> IntraEncoderPool::Borrow(std::string& problem)
{
    {
        std::unique_lock<std::mutex> hold(m_lock);
        // Sleeps until an encoder is idle or another may be opened; idle ones are reused first.
        m_returned.wait(hold, [this] { return !m_idle.empty() || m_open < m_maxEncoders; });
        if (!m_idle.empty()) {
            std::unique_ptr<Encoder> encoder = std::move(m_idle.back());
            m_idle.pop_back();
            return encoder;
        }
        // Counted before unlocking, so other threads cannot open past the limit while this one
        // opens outside the lock.
        ++m_open;
    }
    auto encoder = std::make_unique<Encoder>();
    if (m_pictureBytes <= 0) {
        problem = "no picture buffer can hold a frame of this size";
        // Each failure after the count gives the slot back; the half-built encoder's destructor
        // frees whatever was made.
        Discard();
        return nullptr;
    }
    encoder->codec = m_opener(problem);
    encoder->pictures = av_buffer_pool_init(static_cast<size_t>(m_pictureBytes), av_buffer_alloc);
    encoder->frame = av_frame_alloc();
    encoder->packet = av_packet_alloc();
    if (!encoder->codec || !encoder->pictures || !encoder->frame || !encoder->packet) {
        if (problem.empty())
            problem = ErrorText("cannot set up an encoder", AVERROR(ENOMEM));
        Discard();
        return nullptr;
    }
    const uint8_t* header = encoder->codec->extradata;
    const size_t headerBytes = header ? static_cast<size_t>(encoder->codec->extradata_size) : 0;
    // Null extradata counts as empty, so it matches an empty streamHeader.
    if (headerBytes != m_streamHeader.size() || !std::equal(header, header + headerBytes, m_streamHeader.begin())) {
        problem = "an encoder describes the stream differently from the movie's own";
        Discard();
        return nullptr;
    }
    return encoder;
}

void IntraEncoderPool::GiveBack(std::unique_ptr<Encoder> encoder)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_idle.push_back(std::move(encoder));
    }
    m_returned.notify_one();
}

// An encoder that will not come back: another may be opened in its place.
void IntraEncoderPool::Discard()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        --m_open;
    }
    m_returned.notify_one();
}

bool IntraEncoderPool::EncodeWith(Encoder& encoder, const Draw& draw, std::vector<uint8_t>& packet,
                                  std::string& problem) const
{
    AVFrame* frame = encoder.frame;
    // The buffer comes from this encoder's own pool; av_frame_unref in Encode returns it there.
    frame->buf[0] = av_buffer_pool_get(encoder.pictures);
    if (!frame->buf[0]) {
        problem = ErrorText("cannot make room for a picture", AVERROR(ENOMEM));
        return false;
    }
    frame->format = m_pixels;
    frame->width = m_width;
    frame->height = m_height;
    m_layout(frame->buf[0]->data, m_pixels, m_width, m_height, frame->data, frame->linesize);
    // A draw failure sets no reason, so the caller's problem is set empty.
    if (!draw(frame->data, frame->linesize))
        return false;
    int error = avcodec_send_frame(encoder.codec, frame);
    // Send then receive at once: EAGAIN from either means the packet did not come straight back,
    // which counts as failure.
    if (error >= 0)
        error = avcodec_receive_packet(encoder.codec, encoder.packet);
    if (error == AVERROR(EAGAIN)) {
        problem = "the encoder held a frame back";
    } else if (error < 0) {
        problem = ErrorText("encoding failed", error);
    } else if (!(encoder.packet->flags & AV_PKT_FLAG_KEY)) {
        problem = "the encoder made a frame that is not a key frame";
    } else {
        // Copied out because the packet is unreffed before the encoder is reused.
        packet.assign(encoder.packet->data, encoder.packet->data + encoder.packet->size);
        return true;
    }
    return false;
}

bool IntraEncoderPool::Encode(const Draw& draw, std::vector<uint8_t>& packet, std::string* problem)
{
    std::string reason;
    std::unique_ptr<Encoder> encoder = Borrow(reason);
    const bool ok = encoder && EncodeWith(*encoder, draw, packet, reason);
    if (encoder) {
        // Both are dropped on success and failure alike, so nothing of this picture stays with the
        // encoder.
        av_packet_unref(encoder->packet);
        av_frame_unref(encoder->frame);
        // An encoder that failed may be left in any state: it is not used again.
        if (ok) {
            GiveBack(std::move(encoder));
        } else {
            // Freed before the slot is released, so no more than maxEncoders exist at once.
            encoder.reset();
            Discard();
        }
    }
    if (!ok && problem)
        *problem = reason;
    return ok;
}
