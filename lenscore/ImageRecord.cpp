/*
 * Sizes, allocates and frees the pixel buffer of a StillImageRecord. Reallocate takes its size
 * from ByteCount and drops the old buffer with Release, so a record either holds a buffer that
 * matches its four fields or is all zero.
 */
#include "ImageRecord.h"

#include <cstring>
#include <limits>
#include <new>

size_t ImageRecord::ByteCount(int32_t width, int32_t height, int32_t bits, int32_t channels)
{
    if (width <= 0 || height <= 0 || (bits != 8 && bits != 16) || channels <= 0)
        return 0;
    // Computed in 64 bits so that large sizes are caught, e.g. 3 x 640 x 480 x 16/8 = 1,843,200
    // bytes.
    const uint64_t bytes = uint64_t(channels) * uint64_t(width) * uint64_t(height) * uint64_t(bits / 8);
    // byteLength is an int32 in the shared record.
    if (bytes > uint64_t(std::numeric_limits<int32_t>::max()))
        return 0;
    return size_t(bytes);
}

bool ImageRecord::Reallocate(StillImageRecord& record, int32_t width, int32_t height, int32_t bits, int32_t channels)
{
    if (record.pixels && record.width == width && record.height == height && record.bitsPerSample == bits &&
        record.channels == channels)
        return true;
    // Released before sizing, so any failure below leaves the record empty.
    Release(record);
    const size_t bytes = ByteCount(width, height, bits, channels);
    if (bytes == 0)
        return false;
    auto* pixels = new (std::nothrow) uint8_t[bytes];
    if (!pixels)
        return false;
    std::memset(pixels, 0, bytes);
    record.width = width;
    record.height = height;
    record.bitsPerSample = bits;
    record.channels = channels;
    record.pixels = pixels;
    record.byteLength = int32_t(bytes);
    return true;
}

void ImageRecord::Release(StillImageRecord& record)
{
    delete[] record.pixels;
    record = StillImageRecord{0, 0, 0, 0, nullptr, 0};
}
