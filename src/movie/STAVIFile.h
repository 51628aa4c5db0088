// Writes one RIFF AVI movie with a single video stream of complete compressed frames
// (Motion-JPEG) and a legacy "idx1" index. Frames go to the file as they come; only
// their 16-byte index entries are kept. CloseMovie appends the index and rewrites the
// fixed-size headers in place with the final counts. There is no OpenDML extension, so a
// file must stay within what the 32-bit RIFF sizes describe; the writer refuses a frame
// that would pass that and the caller continues in a new file.
#pragma once

#include "movie/AVStream.h"
#include "movie/FrameIndexEntry.h"

#include <cstdint>
#include <vector>

#include <wx/string.h>

class STAVIFile {
public:
    enum Codec { kCodecMjpg = 1, kCodecMp4v = 2, kCodecH264 = 3 };

    // Largest finished file: its RIFF size (file length - 8) and every index offset fit
    // in 32 bits with this.
    static constexpr uint64_t kMaxFileBytes = 0xFFFFFFFFull;
    static constexpr uint32_t kPrologueBytes = 228;

    STAVIFile() = default;
    STAVIFile(const STAVIFile&) = delete;
    STAVIFile& operator=(const STAVIFile&) = delete;

    // Creates or truncates path and resets every header value.
    bool OpenMovie(const wxString& path);
    // fps / fpsDen frames per second (50 / 3 for 16 2/3).
    bool SetMovieFormat(int codec, int width, int height, int fps, int fpsDen = 1);
    // False when no file is open, when a write fails, or when the frame would make the
    // finished file too large for its 32-bit sizes (nothing is written then).
    bool AddVideoFrame(const void* data, uint32_t length, bool keyframe);
    // Appends the index, rewrites the headers and closes. False when no file was open
    // or a write failed.
    bool CloseMovie();

    bool IsOpen() const { return m_stream.IsOpen(); }
    // Current write position in the open file; -1 when closed.
    int64_t Position() const { return m_stream.Tell(); }
    // Length the file would have after one more frame of length bytes and CloseMovie.
    uint64_t FinishedLengthWith(uint32_t length) const;
    uint32_t FrameCount() const { return static_cast<uint32_t>(m_index.size()); }
    const wxString& Path() const { return m_path; }

    static uint32_t PaddedSize(uint32_t length) { return (length + 3u) & ~3u; }

private:
    struct MainHeader {
        uint32_t microSecPerFrame, maxBytesPerSec, paddingGranularity, flags, totalFrames,
            initialFrames, streams, suggestedBufferSize, width, height;
    };
    struct BitmapInfo {
        uint32_t size;
        int32_t width, height;
        uint16_t planes, bitCount;
        uint32_t compression, sizeImage;
        int32_t xPelsPerMeter, yPelsPerMeter;
        uint32_t clrUsed, clrImportant;
    };
    struct StreamHeader {
        uint32_t type, handler, flags, priorityLanguage, initialFrames, scale, rate, start,
            length, suggestedBufferSize, quality, sampleSize;
    };

    void Reset();
    std::vector<uint8_t> Prologue(uint32_t riffSize) const;
    bool WritePrologueIfEmpty();
    bool WriteIndex();
    uint32_t RiffSize() const;

    MainHeader m_main{};
    BitmapInfo m_format{};
    StreamHeader m_streamHeader{};
    std::vector<FrameIndexEntry> m_index;
    wxString m_path;
    uint32_t m_movieListSize = 4;  // the "movi" code plus every chunk with its header
    AVStream m_stream;
};
