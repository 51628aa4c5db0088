// The program's plain raster record with its only JPEG reader and writer.
// Rows are top-down without padding; 16-bit samples are little-endian. The buffer is
// malloc'ed so that it can be handed to a wxImage without copying.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <wx/string.h>

class wxImage;

class STImage {
public:
    // No still of the digitizer comes near this many pixels; a JPEG header declaring more
    // is damaged, and is refused before anything is allocated for it.
    static constexpr uint64_t kMaxJpegPixels = uint64_t(1) << 26;
    // Memory the JPEG decoder may take for whole-image buffers (progressive files).
    static constexpr long kMaxDecoderBytes = 512L << 20;

    STImage() = default;
    virtual ~STImage();
    STImage(const STImage&) = delete;
    STImage& operator=(const STImage&) = delete;

    // The first five fields follow StillImageRecord.
    int32_t width = 0;
    int32_t height = 0;
    int32_t bits = 0;        // bits per sample: 8 or 16
    int32_t channels = 0;    // 1 grey, 3 RGB
    uint8_t* data = nullptr; // owned (malloc), rows top-down
    const char* comment = nullptr;  // not owned; written as a JPEG comment on request

    size_t RowSize() const;
    size_t BufferSize() const;

    // Keeps the buffer when all four values are unchanged. New buffers are uninitialised.
    // False for non-positive sizes, unsupported depths or when memory runs out.
    bool Allocate(int w, int h, int bitsPerSample, int channelCount);
    void Clear();
    // Copies src (same bits and channels) with its top-left corner at (x, y); the
    // parts of src that fall outside this record are left out.
    void Paste(int x, int y, const STImage& src);
    // Bilinear resize in hundredths of a source pixel.
    bool ResizeFrom(const STImage& src, int w, int h);

    // Decodes a JPEG file; every decoder error, damaged scan data, a truncated file or a
    // declared size beyond kMaxJpegPixels gives false. The first decoder message goes to
    // problem when given (threads the toolkit did not start), else to the log.
    bool LoadJpeg(const wxString& path, std::string* problem = nullptr);
    // quality -1 keeps the encoder's default. 200 dpi JFIF density; with withComment
    // the comment text and its terminating zero byte go into a COM marker.
    // An encoder error gives false and removes the partial file.
    bool SaveJpeg(const wxString& path, int quality, bool withComment) const;
    // The same encoder into memory (replaces out); its message as for LoadJpeg.
    bool EncodeJpeg(std::vector<uint8_t>& out, int quality, bool withComment, std::string* problem = nullptr) const;

    // Hands the buffer over to the caller (malloc'ed) and forgets it.
    uint8_t* Detach();
    // Takes over a malloc'ed buffer; to lend a buffer for one call, Detach it afterwards.
    void Attach(uint8_t* buffer, int w, int h, int bitsPerSample, int channelCount);
    // 8-bit RGB as it is; 8-bit grey spread over three channels. False for anything else
    // or when the memory cannot be had.
    bool ExpandGreyToRgb();
};

// "SW:2.2(C<plus>)  FW:<major>.<minor>" from the scanner's firmware word.
std::string StandardJpegComment(int firmwareVersion, bool plusModel);

// Saves an RGB wxImage with the given comment; quality is the controller's JPEG
// quality field (-1: encoder default).
bool SaveImageJpeg(const wxImage& image, const wxString& path, int quality,
                   const std::string& comment);
// Loads a JPEG into an RGB wxImage (grey pictures are expanded to RGB).
bool LoadImageJpeg(wxImage& image, const wxString& path);
