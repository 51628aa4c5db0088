/*
 * Writes an AVI file in one pass: frame chunks are appended after a fixed-size prologue, with
 * their offsets, sizes and key flags kept in m_index. CloseMovie then appends the idx1 index and
 * rewrites the prologue in place with the final counts and sizes. OpenMovie must come first and
 * resets all header state. SetMovieFormat fills the headers, and the first AddVideoFrame writes
 * the prologue with a zero RIFF size. m_movieListSize tracks the movi list, and every size written
 * derives from it and from the index length.
 */
#include "movie/STAVIFile.h"

#include <algorithm>

namespace {
// Packs the four characters so the first is the lowest byte, and on disk "RIFF" appears as R, I,
// F, F.
constexpr uint32_t FourCC(const char (&code)[5])
{
    return static_cast<uint32_t>(static_cast<uint8_t>(code[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(code[3])) << 24;
}

// Fixed sizes of what Prologue writes: 196 = 4 + (8 + 56) + (8 + 120), and 120 = 4 + (8 + 56) + (8
// + 44).
constexpr uint32_t kHeaderListSize = 196;  // "hdrl" + "avih" chunk + stream list
constexpr uint32_t kStreamListSize = 120;  // "strl" + "strh" chunk + "strf" chunk
// Each idx1 entry is four 32-bit fields: id, flags, offset and size.
constexpr uint32_t kIndexEntryBytes = 16;
constexpr uint32_t kChunkHeaderBytes = 8;

// Little-endian byte sink for the headers.
class Bytes {
public:
    void U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            m_bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void U16(uint16_t v)
    {
        m_bytes.push_back(static_cast<uint8_t>(v));
        m_bytes.push_back(static_cast<uint8_t>(v >> 8));
    }
    void Code(const char (&code)[5]) { U32(FourCC(code)); }
    void Zeros(size_t n) { m_bytes.insert(m_bytes.end(), n, 0); }
    std::vector<uint8_t>& Data() { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

uint32_t CodecFourCC(int codec)
{
    switch (codec) {
    case STAVIFile::kCodecMjpg: return FourCC("MJPG");
    case STAVIFile::kCodecMp4v: return FourCC("MP4V");
    case STAVIFile::kCodecH264: return FourCC("H264");
    // An unknown codec leaves handler and compression at 0.
    default: return 0;
    }
}
}

bool STAVIFile::OpenMovie(const wxString& path)
{
    m_path = path;
    if (!m_stream.Open(path, AVStream::kCreate))
        return false;
    Reset();
    return true;
}

void STAVIFile::Reset()
{
    m_main = MainHeader{};
    m_main.streams = 1;
    m_format = BitmapInfo{};
    m_streamHeader = StreamHeader{};
    m_index.clear();
    // 4 counts the "movi" code alone, before any chunk.
    m_movieListSize = 4;
}

bool STAVIFile::SetMovieFormat(int codec, int width, int height, int fps, int fpsDen)
{
    if (!IsOpen() || fps <= 0 || fpsDen <= 0)
        return false;
    // Three bytes per pixel serves as the buffer and rate hint: 640x480 gives 921600.
    const uint32_t frameBytes = static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * 3u;
    const uint32_t code = CodecFourCC(codec);
    // Truncated microseconds per frame: 25/1 gives 40000, and 30000/1001 gives 33366.
    m_main.microSecPerFrame = static_cast<uint32_t>(1000000ull * static_cast<uint32_t>(fpsDen) / static_cast<uint32_t>(fps));
    m_main.maxBytesPerSec = frameBytes;
    m_main.flags = 0x10;  // has index
    m_main.suggestedBufferSize = frameBytes;
    m_main.width = static_cast<uint32_t>(width);
    m_main.height = static_cast<uint32_t>(height);

    m_streamHeader.type = FourCC("vids");
    m_streamHeader.handler = code;
    // Whole rates as before (rate over a scale of 10000); others exactly, as their fraction.
    m_streamHeader.scale = fpsDen == 1 ? 10000u : static_cast<uint32_t>(fpsDen);
    m_streamHeader.rate = fpsDen == 1 ? static_cast<uint32_t>(fps) * 10000u : static_cast<uint32_t>(fps);
    m_streamHeader.suggestedBufferSize = frameBytes;
    m_streamHeader.quality = 10000;

    // 40 bytes match the fields Prologue writes for strf: five 32-bit values, two 16-bit values
    // and six more 32-bit values; the 4 zero bytes after them make the 44 of the chunk.
    m_format.size = 40;
    m_format.width = width;
    m_format.height = height;
    m_format.planes = 1;
    m_format.bitCount = 24;
    m_format.compression = code;
    return true;
}

// The length is the same whatever the values, 12 + 8 + 196 + 12 = 228 bytes, so CloseMovie can
// overwrite it in place.
std::vector<uint8_t> STAVIFile::Prologue(uint32_t riffSize) const
{
    Bytes b;
    b.Code("RIFF");
    b.U32(riffSize);
    b.Code("AVI ");
    b.Code("LIST");
    b.U32(kHeaderListSize);
    b.Code("hdrl");
    b.Code("avih");
    // 56 bytes: ten 32-bit values plus 16 zero bytes; the strh chunk likewise holds twelve values
    // plus 8 zero bytes.
    b.U32(56);
    for (uint32_t v : {m_main.microSecPerFrame, m_main.maxBytesPerSec, m_main.paddingGranularity,
                       m_main.flags, m_main.totalFrames, m_main.initialFrames, m_main.streams,
                       m_main.suggestedBufferSize, m_main.width, m_main.height})
        b.U32(v);
    b.Zeros(16);
    b.Code("LIST");
    b.U32(kStreamListSize);
    b.Code("strl");
    b.Code("strh");
    b.U32(56);
    const StreamHeader& s = m_streamHeader;
    for (uint32_t v : {s.type, s.handler, s.flags, s.priorityLanguage, s.initialFrames, s.scale,
                       s.rate, s.start, s.length, s.suggestedBufferSize, s.quality, s.sampleSize})
        b.U32(v);
    b.Zeros(8);
    b.Code("strf");
    b.U32(44);
    const BitmapInfo& f = m_format;
    b.U32(f.size);
    b.U32(static_cast<uint32_t>(f.width));
    b.U32(static_cast<uint32_t>(f.height));
    b.U16(f.planes);
    b.U16(f.bitCount);
    for (uint32_t v : {f.compression, f.sizeImage, static_cast<uint32_t>(f.xPelsPerMeter),
                       static_cast<uint32_t>(f.yPelsPerMeter), f.clrUsed, f.clrImportant})
        b.U32(v);
    b.Zeros(4);
    b.Code("LIST");
    b.U32(m_movieListSize);
    b.Code("movi");
    return std::move(b.Data());
}

bool STAVIFile::WritePrologueIfEmpty()
{
    if (m_stream.Tell() != 0)
        return true;
    // The zero RIFF size and counts are placeholders that CloseMovie corrects.
    const std::vector<uint8_t> prologue = Prologue(0);
    return m_stream.Write(prologue.data(), prologue.size());
}

uint64_t STAVIFile::FinishedLengthWith(uint32_t length) const
{
    const uint64_t chunks = m_movieListSize - 4u;
    const uint64_t entries = m_index.size() + 1;
    // The size the finished file would have with this frame: prologue, chunks so far, this chunk,
    // and idx1 with one entry per frame including this one.
    return kPrologueBytes + chunks + kChunkHeaderBytes + PaddedSize(length) + kChunkHeaderBytes +
           kIndexEntryBytes * entries;
}

bool STAVIFile::AddVideoFrame(const void* data, uint32_t length, bool keyframe)
{
    // A frame is refused before anything is written if the finished file would exceed
    // kMaxFileBytes.
    if (!IsOpen() || length > kMaxFileBytes - 3 || FinishedLengthWith(length) > kMaxFileBytes)
        return false;
    if (!WritePrologueIfEmpty())
        return false;
    const uint32_t size = PaddedSize(length);
    const uint32_t padding = size - length;
    // The entry records the chunk header's file position, taken before it is written.
    m_index.push_back(FrameIndexEntry{FourCC("00dc"), m_stream.Tell(), size, static_cast<uint8_t>(keyframe ? 1 : 0)});

    Bytes head;
    head.Code("00dc");
    head.U32(size);
    static const uint8_t zeros[4] = {0, 0, 0, 0};
    bool ok = m_stream.Write(head.Data().data(), head.Data().size());
    ok = ok && (length == 0 || m_stream.Write(data, length));
    ok = ok && (padding == 0 || m_stream.Write(zeros, padding));

    m_main.totalFrames += 1;
    m_streamHeader.length += 1;
    // Each chunk adds its padded size plus its 8 header bytes to the movi list.
    m_movieListSize += size + kChunkHeaderBytes;
    m_streamHeader.suggestedBufferSize = std::max(m_streamHeader.suggestedBufferSize, size);
    return ok;
}

bool STAVIFile::WriteIndex()
{
    Bytes b;
    b.Code("idx1");
    b.U32(kIndexEntryBytes * static_cast<uint32_t>(m_index.size()));
    // Offsets count from the "movi" code, so chunks of 100 and 60 bytes get offsets 4 and 112.
    uint32_t offset = 4;  // counted from the "movi" code
    for (const FrameIndexEntry& entry : m_index) {
        b.U32(entry.chunkId);
        b.U32(entry.IndexFlags());
        b.U32(offset);
        b.U32(entry.size);
        offset += entry.size + kChunkHeaderBytes;
    }
    return m_stream.Write(b.Data().data(), b.Data().size());
}

uint32_t STAVIFile::RiffSize() const
{
    const uint32_t indexBytes = kChunkHeaderBytes + kIndexEntryBytes * static_cast<uint32_t>(m_index.size());
    const uint32_t headerBytes = kHeaderListSize + kChunkHeaderBytes;
    // Everything after the RIFF size field. With no frames this is 8 + 204 + 4 + 12 = 228, and the
    // file is 228 + 8 = 236 bytes.
    return indexBytes + headerBytes + 4 + (m_movieListSize + kChunkHeaderBytes);
}

bool STAVIFile::CloseMovie()
{
    if (!IsOpen())
        return false;
    // A movie with no frames still gets its prologue, so the file closes as a complete, empty AVI.
    bool ok = WritePrologueIfEmpty();
    // Each later step runs even after an earlier one failed, and ok keeps any failure; the stream
    // is always closed.
    ok = WriteIndex() && ok;
    // The headers are fixed in size: the final values overwrite them in place.
    const std::vector<uint8_t> prologue = Prologue(RiffSize());
    ok = m_stream.Seek(0, AVStream::kFromStart) && ok;
    ok = m_stream.Write(prologue.data(), prologue.size()) && ok;
    m_stream.Close();
    return ok;
}
