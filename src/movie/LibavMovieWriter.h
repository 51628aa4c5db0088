// Writes one movie through FFmpeg's libraries: an encoder of libavcodec fed with frames
// converted by libswscale, muxed by libavformat under a temporary name (the combine
// names the finished file). Mp4MovieWriter and MkvMovieWriter choose the
// container, the encoder and its options. The movie carries the plan name as its title
// and the time of the combine as its creation time; frames follow each other at exactly
// the plan's 18 or 24 frames per second, one per written frame.
//
// A format whose every frame is a key frame is encoded in Prepare, on the combine's
// worker threads, each with an encoder of its own; Add then only writes the packets in
// order.
#pragma once

#include "movie/CombineJob.h"
#include "movie/MovieWriter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <wx/string.h>

extern "C" {
#include <libavutil/pixfmt.h>
}

struct AVCodecContext;
struct AVDictionary;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
class IntraEncoderPool;

class LibavMovieWriter : public MovieWriter {
public:
    ~LibavMovieWriter() override;
    LibavMovieWriter(const LibavMovieWriter&) = delete;
    LibavMovieWriter& operator=(const LibavMovieWriter&) = delete;

    bool Open() override;
    // The RGB picture converted to the encoder's pixel format, planes one after another;
    // for a format of key frames only, the encoded packet.
    bool Prepare(const STImage& picture, std::vector<uint8_t>& frame, std::string* problem) const override;
    bool Add(const uint8_t* data, uint32_t length) override;
    bool Close() override;
    const std::vector<wxString>& Movies() const override { return m_movies; }
    const wxString& Detail() const override { return m_detail; }

    // Frames written to the file so far (an encoder may still hold some back).
    int64_t FramesWritten() const { return m_packetsWritten; }

protected:
    struct Setup {
        const char* muxer;       // libavformat's name of the container
        const char* encoder;     // libavcodec's name of the encoder
        AVPixelFormat pixels;    // what the encoder takes
        // Every frame is pushed to the file at once, so a file cut short by a full disk
        // still plays up to its last complete frame, and is kept when writing fails.
        bool keepWhatWasWritten;
        // Every frame is a key frame (the format's Configure asks for it): frames are
        // encoded in parallel in Prepare.
        bool keyFramesOnly;
    };
    LibavMovieWriter(const CombineJob& job, const Setup& setup);

    // Encoder settings and private options of the format, before the encoder opens.
    virtual void Configure(AVCodecContext& codec, AVDictionary*& options) const = 0;
    // Options of the container, before its header is written.
    virtual void ConfigureMuxer(AVDictionary*& options) const;

private:
    bool OpenFile(const wxString& temporary);
    AVCodecContext* NewEncoder(std::string& problem) const;
    bool OpenEncoder();
    bool Fits(const STImage& picture) const;
    bool Draw(const STImage& picture, uint8_t* const planes[4], const int strides[4]) const;
    bool WriteEncoded(const uint8_t* data, uint32_t length);
    bool WritePacket();
    bool WritePackets();
    bool Send(const AVFrame* frame);
    bool Fail(const wxString& what, int error);
    bool FinishFile();
    void KeepWhatWasWritten();
    void Release();

    CombineJob m_job;
    Setup m_setup;
    wxString m_path;       // the movie's final name
    wxString m_temporary;  // where it is written until finished
    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_codec = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    bool m_globalHeader = false;  // the container wants the stream's header apart
    std::unique_ptr<IntraEncoderPool> m_encoders;  // for key frames only; safe on any thread
    bool m_headerWritten = false;
    bool m_failed = false;
    int64_t m_nextPts = 0;
    int64_t m_packetsWritten = 0;
    int64_t m_completeBytes = 0;  // file length after the last complete frame
    std::vector<wxString> m_movies;
    wxString m_detail;
};
