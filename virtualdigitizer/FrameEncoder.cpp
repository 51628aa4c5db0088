/*
 * Turns rendered planes into a frame payload with the status trailer attached. PackUyvy
 * interleaves each two-pixel pair as U, Y0, V, Y1 and writes the trailer over the start of the
 * last row. EncodeMjpg has libjpeg compress the planes as 4:2:2 raw YCbCr into a vector grown in
 * 256 KiB steps and appends the trailer after the JPEG data. libjpeg errors jump back to
 * EncodeRaw, which then returns false with an empty output.
 */
#include "FrameEncoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace {

// libjpeg reports errors by longjmp back into EncodeRaw; no C++ object with a
// destructor lives between the setjmp and the jump.
struct ErrorManager {
    // base must stay the first member: OnJpegError casts info->err back to the whole struct.
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// Replaces libjpeg's default error exit, which ends the process, with a jump to EncodeRaw's
// setjmp.
void OnJpegError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// Destination growing a std::vector.
struct VectorDestination {
    // base stays first so the callbacks can cast info->dest back to this struct.
    jpeg_destination_mgr base;
    std::vector<uint8_t>* out;
};

constexpr size_t kChunk = 256 * 1024;

void InitDestination(j_compress_ptr info)
{
    auto* dest = reinterpret_cast<VectorDestination*>(info->dest);
    // Output starts at the vector's beginning whatever it held before, with one chunk of room.
    dest->out->resize(kChunk);
    dest->base.next_output_byte = dest->out->data();
    dest->base.free_in_buffer = dest->out->size();
}

boolean EmptyBuffer(j_compress_ptr info)
{
    auto* dest = reinterpret_cast<VectorDestination*>(info->dest);
    // libjpeg calls this only when the buffer is full, so the whole current size counts as
    // written; data() is read again after the resize because the storage may move.
    size_t used = dest->out->size();
    dest->out->resize(used + kChunk);
    dest->base.next_output_byte = dest->out->data() + used;
    dest->base.free_in_buffer = kChunk;
    // TRUE tells libjpeg the buffer was emptied without suspending.
    return TRUE;
}

void TermDestination(j_compress_ptr info)
{
    auto* dest = reinterpret_cast<VectorDestination*>(info->dest);
    // Trims the unused tail: a 300 KiB JPEG grows the vector to 512 KiB, and this cuts it back to
    // 300 KiB.
    dest->out->resize(dest->out->size() - dest->base.free_in_buffer);
}

void Configure(jpeg_compress_struct& info, const YuvPlanes& planes, int quality)
{
    info.image_width = JDIMENSION(planes.width);
    info.image_height = JDIMENSION(planes.height);
    info.input_components = 3;
    info.in_color_space = JCS_YCbCr;
    // in_color_space must be set before jpeg_set_defaults, which reads it.
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, JCS_YCbCr);
    jpeg_set_quality(&info, quality, TRUE);
    // Raw input: the caller supplies already subsampled component rows, so libjpeg does no colour
    // conversion or downsampling.
    info.raw_data_in = TRUE;
    info.dct_method = JDCT_ISLOW;
    // Y sampled 2x1 against Cb and Cr at 1x1 is 4:2:2, matching half-width chroma on every row;
    // with vertical factors of 1, each raw-data call takes DCTSIZE rows.
    info.comp_info[0].h_samp_factor = 2;
    info.comp_info[0].v_samp_factor = 1;
    for (int c = 1; c < 3; ++c) {
        info.comp_info[c].h_samp_factor = 1;
        info.comp_info[c].v_samp_factor = 1;
    }
}

void WriteRows(jpeg_compress_struct& info, const YuvPlanes& planes)
{
    JSAMPROW rows[3][DCTSIZE];
    JSAMPARRAY components[3] = {rows[0], rows[1], rows[2]};
    // Feeds the planes in strips of DCTSIZE rows, which is why Render pads them to paddedHeight.
    for (int top = 0; top < planes.paddedHeight; top += DCTSIZE) {
        for (int i = 0; i < DCTSIZE; ++i) {
            // JSAMPROW is non-const, but the compressor only reads its input rows.
            rows[0][i] = const_cast<JSAMPROW>(planes.Y(top + i));
            rows[1][i] = const_cast<JSAMPROW>(planes.U(top + i));
            rows[2][i] = const_cast<JSAMPROW>(planes.V(top + i));
        }
        jpeg_write_raw_data(&info, components, DCTSIZE);
    }
}

bool EncodeRaw(const YuvPlanes& planes, std::vector<uint8_t>* out, int quality)
{
    jpeg_compress_struct info;
    ErrorManager errors;
    // The error handler is installed before jpeg_create_compress, so failures during creation also
    // jump back here.
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = OnJpegError;
    VectorDestination dest;
    // Nonzero only after OnJpegError has jumped back here.
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        out->clear();
        return false;
    }
    jpeg_create_compress(&info);
    dest.out = out;
    dest.base.init_destination = InitDestination;
    dest.base.empty_output_buffer = EmptyBuffer;
    dest.base.term_destination = TermDestination;
    info.dest = &dest.base;
    Configure(info, planes, quality);
    jpeg_start_compress(&info, TRUE);
    WriteRows(info, planes);
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace

void FrameEncoder::PackUyvy(const YuvPlanes& planes, const StatusTrailer& status, std::vector<uint8_t>* out)
{
    const size_t rowBytes = size_t(planes.width) * 2;
    // Two bytes per pixel, so width 1088 gives 2176-byte rows; padding rows are not packed.
    out->resize(rowBytes * size_t(planes.height));
    for (int row = 0; row < planes.height; ++row) {
        uint8_t* line = out->data() + rowBytes * size_t(row);
        const uint8_t* y = planes.Y(row);
        const uint8_t* u = planes.U(row);
        const uint8_t* v = planes.V(row);
        for (int i = 0; i < planes.width / 2; ++i) {
            line[4 * i] = u[i];
            line[4 * i + 1] = y[2 * i];
            line[4 * i + 2] = v[i];
            line[4 * i + 3] = y[2 * i + 1];
        }
    }
    // The trailer overwrites the start of the last row, and only when that row is long enough to
    // hold it.
    if (rowBytes >= StatusTrailer::kBytes && planes.height > 0)
        status.Write(out->data() + rowBytes * size_t(planes.height - 1));
}

bool FrameEncoder::EncodeMjpg(const YuvPlanes& planes, const StatusTrailer& status, std::vector<uint8_t>* out,
                              int quality)
{
    if (!EncodeRaw(planes, out, quality))
        return false;
    // On failure out has already been cleared; on success the trailer follows the JPEG's last
    // byte.
    size_t jpegBytes = out->size();
    out->resize(jpegBytes + StatusTrailer::kBytes);
    status.Write(out->data() + jpegBytes);
    return true;
}
