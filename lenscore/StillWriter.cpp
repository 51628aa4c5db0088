/*
 * Writes the still record to a BMP, JPEG or TIFF file. SaveStill refuses an empty path, an unknown
 * type and 16 bits outside TIFF. It completes the extension with TargetPath, converts the path to
 * UTF-8 and calls one writer. Each writer goes through a ReplacementFile and commits only after
 * every row and the close succeed, so a failure returns 0 and leaves any earlier file at the
 * target. Rows are read top-down; BMP and JPEG use the high byte of 16-bit samples, while TIFF
 * keeps the record's depth.
 */
#include "StillWriter.h"

#include "JpegErrorManager.h"
#include "LenscoreLog.h"
#include "ReplacementFile.h"
#include "RowCopy.h"

#include <wx/string.h>

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <memory>
#include <new>
#include <vector>

#include <unistd.h>

#include <tiffio.h>

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

bool HasPixels(const StillImageRecord& store)
{
    // Only 8- or 16-bit samples with one or three channels can be written.
    return store.pixels && store.width > 0 && store.height > 0 && (store.bitsPerSample == 8 || store.bitsPerSample == 16) &&
           (store.channels == 1 || store.channels == 3);
}

void SetProgress(float* progress, float value)
{
    if (progress)
        *progress = value;
}

size_t StoreRowBytes(const StillImageRecord& store)
{
    return size_t(store.width) * size_t(store.channels) * size_t(store.bitsPerSample / 8);
}

const uint8_t* StoreRow(const StillImageRecord& store, int32_t row)
{
    return store.pixels + size_t(row) * StoreRowBytes(store);
}

// One store row as 8-bit samples (the high byte of 16-bit ones): width x channels bytes.
const uint8_t* EightBitRow(const StillImageRecord& store, int32_t row, uint8_t* scratch)
{
    if (store.bitsPerSample == 8)
        return StoreRow(store, row);
    // A 16-bit sample keeps its high byte in scratch, which needs width x channels bytes.
    RowCopy::HighBytes(StoreRow(store, row), store.width * store.channels, scratch);
    return scratch;
}

// One store row as B, G, R pixels.
void BgrRow(const StillImageRecord& store, int32_t row, uint8_t* scratch, uint8_t* out)
{
    const uint8_t* in = EightBitRow(store, row, scratch);
    for (int32_t x = 0; x < store.width; ++x, out += 3) {
        if (store.channels == 1) {
            // Gray is repeated into all three bytes, and RGB samples are reversed into BMP's B, G,
            // R order.
            out[0] = out[1] = out[2] = in[x];
        } else {
            out[0] = in[3 * x + 2];
            out[1] = in[3 * x + 1];
            out[2] = in[3 * x];
        }
    }
}

void PutLe16(uint8_t* at, uint32_t value)
{
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

void PutLe32(uint8_t* at, uint32_t value)
{
    PutLe16(at, value);
    PutLe16(at + 2, value >> 16);
}

void BmpHeader(uint8_t* header, int32_t width, int32_t height, uint32_t imageSize)
{
    // Fills a 54-byte header: a 14-byte file header, then a 40-byte info header. Offset 2 holds
    // the file size, 10 the pixel offset, 18 and 22 the width and a positive height (which BMP
    // reads as bottom-up rows), 28 the 24 bits per pixel, 34 the image size, and 38 and 42 the
    // resolution fields.
    std::fill(header, header + 54, uint8_t(0));
    header[0] = 'B';
    header[1] = 'M';
    PutLe32(header + 2, 54 + imageSize);
    PutLe32(header + 10, 54);
    PutLe32(header + 14, 40);
    PutLe32(header + 18, uint32_t(width));
    PutLe32(header + 22, uint32_t(height));
    PutLe16(header + 26, 1);
    PutLe16(header + 28, 24);
    PutLe32(header + 34, imageSize);
    PutLe32(header + 38, 3780);
    PutLe32(header + 42, 3780);
}

// A stream on the replacement file's descriptor.
FilePtr OpenStream(ReplacementFile& output)
{
    if (!output.IsOpen())
        return FilePtr();
    // The stream takes over the descriptor, so the replacement file no longer closes it; if fdopen
    // fails, the descriptor is closed here.
    const int fd = output.ReleaseFd();
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file)
        ::close(fd);
    return FilePtr(file);
}

// Closes the stream and reports whether everything reached the file.
bool CloseFile(FilePtr& file)
{
    // ferror must be read before fclose, since the stream is gone afterwards; fclose flushes
    // buffered bytes, so its failure also counts.
    const bool ok = std::ferror(file.get()) == 0;
    return std::fclose(file.release()) == 0 && ok;
}

// Only plain objects live in this frame: an encoder error jumps back into it.
bool CompressRows(const StillImageRecord& store, std::FILE* file, uint8_t* scratch, float* progress)
{
    jpeg_compress_struct info;
    JpegErrorManager errors;
    info.err = errors.Install();
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = JDIMENSION(store.width);
    info.image_height = JDIMENSION(store.height);
    info.input_components = store.channels;
    info.in_color_space = store.channels == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    // The standard tables scaled to 20 percent.
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        const int32_t row = int32_t(info.next_scanline);
        JSAMPROW line = const_cast<uint8_t*>(EightBitRow(store, row, scratch));
        jpeg_write_scanlines(&info, &line, 1);
        // Progress reaches (height-1)/height here; the writer sets 1 only after a successful
        // close.
        SetProgress(progress, float(row) / float(store.height));
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

bool SetTiffTags(TIFF* tiff, const StillImageRecord& store)
{
    // One strip holds the whole picture, written top-down, with the samples of each pixel
    // interleaved.
    return TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(store.width)) &&
           TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(store.height)) &&
           TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(store.channels)) &&
           TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(store.bitsPerSample)) &&
           TIFFSetField(tiff, TIFFTAG_ORIENTATION, uint16_t(ORIENTATION_TOPLEFT)) &&
           TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG)) &&
           TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
                        uint16_t(store.channels == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB)) &&
           TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(store.height)) &&
           TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, uint32_t(0));
}

std::wstring LowerCase(std::wstring text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return wchar_t(std::towlower(c)); });
    return text;
}

}  // namespace

std::wstring StillWriter::TargetPath(const std::wstring& path, int32_t fileType)
{
    static const wchar_t* const kExtensions[][2] = {
        {L".bmp", L".bmp"}, {L".jpg", L".jpeg"}, {L".tif", L".tiff"}};
    // Row fileType - 1 of the table holds the two accepted extensions; the first is the one
    // appended.
    if (fileType < FileBmp || fileType > FileTiff)
        return std::wstring();
    const auto& accepted = kExtensions[fileType - 1];
    // The last dot anywhere in the path counts, e.g. "shot.JPEG" for JPEG is kept as it is, while
    // "shot.png" becomes "shot.png.jpg".
    const size_t dot = path.rfind(L'.');
    if (dot != std::wstring::npos) {
        const std::wstring extension = LowerCase(path.substr(dot));
        if (extension == accepted[0] || extension == accepted[1])
            return path;
    }
    return path + accepted[0];
}

int32_t StillWriter::SaveStill(StillImageRecord& store, const wchar_t* path, int32_t fileType, int32_t bitDepth)
{
    if (!path || !*path)
        return 0;
    if (bitDepth == 16 && fileType != FileTiff)
        return 0;
    const std::wstring target = TargetPath(path, fileType);
    if (target.empty())
        return 0;
    // wxString converts the wide path to the UTF-8 name that the file calls need.
    const std::string file(wxString(target).utf8_str());
    float progress = 0;
    switch (fileType) {
    case FileBmp:
        return WriteBmp(store, file, &progress);
    case FileJpeg:
        return WriteJpg(store, file, &progress);
    case FileTiff:
        // Only one-channel 16-bit stores are reduced, and the reduction changes the caller's
        // record in place; other 16-bit stores are written at their own depth.
        if (bitDepth == 8 && store.channels == 1 && store.bitsPerSample == 16 && !ReduceToEightBit(store))
            return 0;
        return WriteTiff(store, file, &progress);
    default:
        return 0;
    }
}

bool StillWriter::ReduceToEightBit(StillImageRecord& store)
{
    if (!store.pixels || store.channels != 1 || store.bitsPerSample != 16)
        return true;
    // One high byte replaces each two-byte sample, e.g. 640 x 480 shrinks from 614,400 to 307,200
    // bytes.
    const size_t samples = size_t(store.width) * size_t(store.height);
    auto* reduced = new (std::nothrow) uint8_t[samples];
    if (!reduced)
        return false;
    for (size_t i = 0; i < samples; ++i)
        reduced[i] = store.pixels[2 * i + 1];
    // The old buffer is freed only after the new one is filled, so a failed allocation leaves the
    // store as it was.
    delete[] store.pixels;
    store.pixels = reduced;
    store.bitsPerSample = 8;
    store.byteLength = int32_t(samples);
    return true;
}

int32_t StillWriter::WriteBmp(const StillImageRecord& store, const std::string& path, float* progress)
{
    if (!HasPixels(store)) {
        WriteLog("WriteBmp(): m_pBuffer == NULL");
        return 0;
    }
    // Each BMP row is padded to a multiple of four bytes, e.g. width 5 gives 15 bytes, rounded up
    // to 16.
    const size_t rowSize = (size_t(store.width) * 3 + 3) & ~size_t(3);
    const uint64_t imageSize = uint64_t(rowSize) * uint64_t(store.height);
    // The file size field, 54 + imageSize, must fit in 32 bits.
    if (imageSize > 0xFFFFFFFFull - 54)
        return 0;
    ReplacementFile output(path);
    FilePtr file = OpenStream(output);
    if (!file)
        return 0;
    uint8_t header[54];
    BmpHeader(header, store.width, store.height, uint32_t(imageSize));
    std::vector<uint8_t> scratch(StoreRowBytes(store));
    std::vector<uint8_t> line(rowSize, 0);
    bool ok = std::fwrite(header, sizeof header, 1, file.get()) == 1;
    for (int32_t i = 0; ok && i < store.height; ++i) {
        // Bottom row first.
        BgrRow(store, store.height - 1 - i, scratch.data(), line.data());
        ok = std::fwrite(line.data(), rowSize, 1, file.get()) == 1;
        SetProgress(progress, float(i) / float(store.height));
    }
    // The stream is closed first so that all bytes reach the file, and only then does the rename
    // commit; any failure leaves the old target and removes the temporary file.
    if (!CloseFile(file) || !ok || !output.Commit())
        return 0;
    SetProgress(progress, 1);
    return 1;
}

int32_t StillWriter::WriteJpg(const StillImageRecord& store, const std::string& path, float* progress)
{
    if (!HasPixels(store)) {
        WriteLog("WriteJpg(): m_pBuffer == NULL");
        return 0;
    }
    ReplacementFile output(path);
    FilePtr file = OpenStream(output);
    if (!file) {
        WriteLog("WriteJpg(): fpOut == NULL");
        return 0;
    }
    // Scratch holds one 8-bit row of width x channels samples.
    std::vector<uint8_t> scratch(size_t(store.width) * size_t(store.channels));
    const bool compressed = CompressRows(store, file.get(), scratch.data(), progress);
    if (!CloseFile(file) || !compressed || !output.Commit())
        return 0;
    SetProgress(progress, 1);
    return 1;
}

int32_t StillWriter::WriteTiff(const StillImageRecord& store, const std::string& path, float* progress)
{
    if (!HasPixels(store)) {
        WriteLog("WriteTiff(): m_pBuffer == NULL");
        return 0;
    }
    ReplacementFile output(path);
    TiffPtr tiff;
    if (output.IsOpen()) {
        const int fd = output.ReleaseFd();
        tiff.reset(TIFFFdOpen(fd, output.TempPath().c_str(), "w"));
        if (!tiff)
            ::close(fd);
    }
    if (!tiff) {
        WriteLog("WriteTiff(): pHandle == NULL");
        return 0;
    }
    bool ok = SetTiffTags(tiff.get(), store);
    for (int32_t row = 0; ok && row < store.height; ++row) {
        // Rows go out at the store's own depth; TIFFWriteScanline returns 1 on success.
        ok = TIFFWriteScanline(tiff.get(), const_cast<uint8_t*>(StoreRow(store, row)), uint32_t(row), 0) == 1;
        SetProgress(progress, float(row) / float(store.height));
    }
    // A truncated picture is not a written one.
    ok = ok && TIFFFlush(tiff.get()) == 1;
    // Closing before Commit finishes the file before the rename.
    tiff.reset();
    if (!ok || !output.Commit())
        return 0;
    SetProgress(progress, 1);
    return 1;
}
