// Encoders of a format whose every frame is a key frame, one for each thread encoding at
// the same time, so the combine's workers encode frames in parallel. A key frame's packet
// depends only on its picture, and every encoder is opened alike (the pool checks that
// they describe the stream with the same bytes), so the movie is the same whichever
// encoder made which frame. An encoder can hold much memory (FFV1 keeps a packet buffer
// of many bytes per pixel), so at most maxEncoders are open; other threads wait for one.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
}

struct AVCodecContext;

class IntraEncoderPool {
public:
    // Opens one more encoder like the stream's own; null with the reason in problem.
    using Opener = std::function<AVCodecContext*(std::string& problem)>;
    // Lays out the planes of one picture in a buffer starting at base (null: only the
    // size is wanted); the buffer's size, or -1.
    using Layout = int (*)(uint8_t* base, AVPixelFormat pixels, int width, int height, uint8_t* planes[4],
                           int strides[4]);
    // Draws the picture into the planes of the pool's format and size.
    using Draw = std::function<bool(uint8_t* const planes[4], const int strides[4])>;

    // streamHeader: the global header of the stream's own encoder (may be empty).
    IntraEncoderPool(Opener opener, Layout layout, AVPixelFormat pixels, int width, int height,
                     std::vector<uint8_t> streamHeader, int maxEncoders);
    ~IntraEncoderPool();
    IntraEncoderPool(const IntraEncoderPool&) = delete;
    IntraEncoderPool& operator=(const IntraEncoderPool&) = delete;

    // One picture, drawn into a buffer the encoder takes without copying, encoded into
    // the bytes of its packet. Safe on several threads at once. False with the reason in
    // problem (when given and known).
    bool Encode(const Draw& draw, std::vector<uint8_t>& packet, std::string* problem);

private:
    struct Encoder;
    std::unique_ptr<Encoder> Borrow(std::string& problem);
    void GiveBack(std::unique_ptr<Encoder> encoder);
    void Discard();
    bool EncodeWith(Encoder& encoder, const Draw& draw, std::vector<uint8_t>& packet, std::string& problem) const;

    Opener m_opener;
    Layout m_layout;
    AVPixelFormat m_pixels;
    int m_width;
    int m_height;
    int m_pictureBytes;
    std::vector<uint8_t> m_streamHeader;
    int m_maxEncoders;
    std::mutex m_lock;
    std::condition_variable m_returned;
    std::vector<std::unique_ptr<Encoder>> m_idle;  // guarded by m_lock
    int m_open = 0;                                 // guarded by m_lock: idle and lent out
};
