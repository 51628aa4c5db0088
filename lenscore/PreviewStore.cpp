/*
 * A single instance, made on first use, that holds the preview pixels sized by EnsureSize and
 * described by SetHeader.
 */
#include "PreviewStore.h"

#include <new>

PreviewStore& PreviewStore::Instance()
{
    static PreviewStore store;
    return store;
}

bool PreviewStore::EnsureSize(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return false;
    const size_t bytes = size_t(width) * size_t(height) * 3;
    if (pixels_ && size_ == bytes)
        return true;
    // The old buffer is freed before the new one is allocated, and size_ stays 0 if the allocation
    // fails.
    pixels_.reset();
    size_ = 0;
    pixels_.reset(new (std::nothrow) uint8_t[bytes]);
    if (!pixels_)
        return false;
    size_ = bytes;
    return true;
}

void PreviewStore::SetHeader(int32_t width, int32_t height)
{
    header_ = BitmapInfoHeader{};
    header_.biSize = sizeof(BitmapInfoHeader);
    header_.biWidth = width;
    header_.biHeight = height;
    header_.biPlanes = 1;
    header_.biBitCount = 24;
}
