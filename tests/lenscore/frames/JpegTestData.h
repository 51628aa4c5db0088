// JPEG helpers for tests and benchmarks: encode and decode in memory with libjpeg.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace testjpeg {

// Smooth colour ramps, so the JPEG round trip stays close to the source.
inline std::vector<uint8_t> Gradient(int width, int height)
{
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
            // Each ramp runs from 0 at the first column or row to 255 at the last; the ternary
            // avoids dividing by zero for a one-pixel dimension. Example: width 64 gives x=63 ->
            // 255 and x=32 -> 32*255/63 = 129.
            p[0] = uint8_t(x * 255 / (width > 1 ? width - 1 : 1));
            p[1] = uint8_t(y * 255 / (height > 1 ? height - 1 : 1));
            p[2] = uint8_t(128);
        }
    return rgb;
}

inline std::vector<uint8_t> Encode(const std::vector<uint8_t>& rgb, int width, int height, int quality = 90)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the output buffer itself and stores its address and length in buffer and
    // size when compression finishes.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    // TRUE limits the quantisation tables to baseline-compatible values.
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // libjpeg's row type is non-const, but compression only reads it; each row starts
        // next_scanline * width * 3 bytes in.
        JSAMPROW row = const_cast<uint8_t*>(&rgb[size_t(info.next_scanline) * width * 3]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The bytes are moved into a vector before the library-allocated buffer is released with free.
    std::vector<uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// Interleaved decoder output: height rows of width * components bytes each, with no row padding.
struct Decoded {
    int width = 0;
    int height = 0;
    int components = 0;
    std::vector<uint8_t> pixels;
};

// Decodes with the library's defaults into a caller-kept buffer (reused when the size stays).
inline void Decode(const uint8_t* data, size_t size, Decoded& out)
{
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    // With the standard error manager, a fatal libjpeg error ends the process instead of returning
    // to the caller.
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, (unsigned long)size);
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    out.width = int(info.output_width);
    out.height = int(info.output_height);
    out.components = info.output_components;
    // resize leaves capacity in place, so decoding frames of an unchanged size into the same
    // Decoded does not reallocate.
    out.pixels.resize(size_t(out.width) * out.height * out.components);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = &out.pixels[size_t(info.output_scanline) * out.width * out.components];
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
}

}  // namespace testjpeg
