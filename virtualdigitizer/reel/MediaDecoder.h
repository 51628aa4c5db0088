// Pictures out of an image or video file through FFmpeg, scaled and cut to fill a
// given size. Only local files are read: the name is never taken as a protocol, a
// pattern or a playlist.
#pragma once

#include "RgbImage.h"

#include <memory>
#include <string>

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

class MediaDecoder {
public:
    enum class Kind { Picture, Video };

    MediaDecoder();
    ~MediaDecoder();
    MediaDecoder(const MediaDecoder&) = delete;
    MediaDecoder& operator=(const MediaDecoder&) = delete;

    // False with a reason when the file cannot be opened or holds no picture.
    bool Open(const std::string& path, Kind kind, std::string* problem);
    // The next picture of the file, filling width x height (the middle kept; 0 x 0 for
    // its own size); false at the end or on a damaged file.
    bool Next(int width, int height, RgbImage* out);
    void Close();

private:
    bool Receive();
    void Convert(int width, int height, RgbImage* out);

    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_codec = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    SwsContext* m_scaler = nullptr;
    int m_stream = -1;
    bool m_draining = false;
    RgbImage m_scaled;
};
