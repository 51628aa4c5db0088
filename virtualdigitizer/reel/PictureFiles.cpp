/*
 * Saves pictures as JPEG through libjpeg or as PNG through FFmpeg's PNG encoder, and reads either
 * kind back through MediaDecoder. Each write encodes into the target path plus ".tmp".
 * MoveIntoPlace then renames that file over the target only if encoding succeeded, and deletes it
 * otherwise, so the target is either replaced whole or left as it was. Each encoder opens and
 * closes its own file before returning, so the rename always sees a closed file.
 */
#include "PictureFiles.h"

#include "MediaDecoder.h"

#include <cstdio>
#include <memory>

#include <jpeglib.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

using FilePtr = std::unique_ptr<FILE, decltype(&std::fclose)>;

}  // namespace

bool PictureFiles::WriteJpeg(const std::string& path, const RgbImage& picture, int quality)
{
    const std::string temporary = path + ".tmp";
    // The encoder runs as an argument, so it finishes and closes the temporary file before
    // MoveIntoPlace runs.
    return MoveIntoPlace(temporary, path, EncodeJpeg(temporary, picture, quality));
}

bool PictureFiles::WritePng(const std::string& path, const RgbImage& picture)
{
    const std::string temporary = path + ".tmp";
    return MoveIntoPlace(temporary, path, EncodePng(temporary, picture));
}

bool PictureFiles::MoveIntoPlace(const std::string& temporary, const std::string& path, bool written)
{
    // Short-circuit: a failed encode never renames. A failed encode and a failed rename both fall
    // through to removing the temporary.
    if (written && std::rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    std::remove(temporary.c_str());
    return false;
}

bool PictureFiles::EncodeJpeg(const std::string& path, const RgbImage& picture, int quality)
{
    FilePtr file(std::fopen(path.c_str(), "wb"), &std::fclose);
    // The file is created before the size check, so a zero-sized picture leaves an empty
    // temporary; MoveIntoPlace removes it.
    if (!file || picture.width <= 0 || picture.height <= 0)
        return false;
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file.get());
    info.image_width = JDIMENSION(picture.width);
    info.image_height = JDIMENSION(picture.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // Compression only reads the row; the cast just satisfies libjpeg's non-const row type.
        JSAMPROW row = const_cast<JSAMPROW>(picture.Row(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The flush and ferror checks catch buffered write failures. fclose takes the released pointer
    // so FilePtr does not close it again; if an earlier check fails, FilePtr still owns the file
    // and closes it on return.
    return std::fflush(file.get()) == 0 && !std::ferror(file.get()) && std::fclose(file.release()) == 0;
}

bool PictureFiles::EncodePng(const std::string& path, const RgbImage& picture)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> context(
        codec ? avcodec_alloc_context3(codec) : nullptr, [](AVCodecContext* c) { avcodec_free_context(&c); });
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
    if (!context || !frame || !packet)
        return false;
    context->width = picture.width;
    context->height = picture.height;
    context->pix_fmt = AV_PIX_FMT_RGB24;
    context->time_base = {1, 25};
    context->compression_level = 1;  // a reel of hundreds of frames: speed over size
    if (avcodec_open2(context.get(), codec, nullptr) < 0)
        return false;
    frame->format = AV_PIX_FMT_RGB24;
    frame->width = picture.width;
    frame->height = picture.height;
    frame->data[0] = const_cast<uint8_t*>(picture.pixels.data());
    // RgbImage rows have no padding, so each line is exactly width * 3 bytes.
    frame->linesize[0] = picture.width * 3;
    // One frame goes in and only the first packet is taken, so the whole picture is expected in
    // that packet.
    if (avcodec_send_frame(context.get(), frame.get()) < 0 || avcodec_receive_packet(context.get(), packet.get()) < 0)
        return false;
    // The file is opened only after encoding succeeded, so a failed encode creates no temporary.
    FilePtr file(std::fopen(path.c_str(), "wb"), &std::fclose);
    return file && std::fwrite(packet->data, 1, size_t(packet->size), file.get()) == size_t(packet->size) &&
           std::fclose(file.release()) == 0;
}

bool PictureFiles::Read(const std::string& path, RgbImage* picture)
{
    MediaDecoder decoder;
    std::string problem;
    // The decoder's problem text is dropped; the caller sees only success or failure.
    return decoder.Open(path, MediaDecoder::Kind::Picture, &problem) && decoder.Next(0, 0, picture);
}
