/*
 * Decodes a JPEG file into an 8-bit, three-channel record. DecodeFile opens the file and
 * DecodeStream runs libjpeg with the library's error manager. A decode error longjmps back into
 * DecodeStream, and the file is still closed by DecodeFile's owning pointer.
 */
#include "JpegDecoder.h"

#include "ImageRecord.h"
#include "JpegErrorManager.h"
#include "LenscoreLog.h"

#include <cstdio>
#include <memory>


namespace {

bool AcceptHeader(const jpeg_decompress_struct& info)
{
    // kMaxPixels is 2^26 pixels, which at three bytes each is about 201 MB.
    return info.out_color_space == JCS_RGB &&
           uint64_t(info.image_width) * uint64_t(info.image_height) <= JpegDecoder::kMaxPixels;
}

// Only plain objects live in this frame: a decode error jumps back into it.
bool DecodeStream(std::FILE* file, StillImageRecord& record)
{
    jpeg_decompress_struct info;
    JpegErrorManager errors;
    info.err = errors.Install();
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    if (!AcceptHeader(info) ||
        !ImageRecord::Reallocate(record, int32_t(info.image_width), int32_t(info.image_height), 8, 3)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_start_decompress(&info);
    const size_t rowBytes = size_t(info.output_width) * 3;
    while (info.output_scanline < info.output_height) {
        // Each scanline lands at its own row offset, so the buffer fills top-down with width x 3
        // bytes per row.
        JSAMPROW row = record.pixels + size_t(info.output_scanline) * rowBytes;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    // A stream with damaged data is decoded to the end but still fails.
    return !errors.damaged;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

bool JpegDecoder::DecodeFile(const std::string& path, StillImageRecord& record)
{
    std::unique_ptr<std::FILE, FileCloser> file(path.empty() ? nullptr : std::fopen(path.c_str(), "rb"));
    if (!file) {
        WriteLog("can't open %s\n", path.c_str());
        return false;
    }
    return DecodeStream(file.get(), record);
}
