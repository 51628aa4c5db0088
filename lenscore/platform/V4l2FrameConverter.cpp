/*
 * Turns one V4L2 frame into bottom-up B, G, R rows. Each source row y is written to output row
 * height-1-y: copied as is for BGR24, reversed per pixel for RGB24, or, for YUYV, swapped into U Y
 * V Y order and handed to the shared YUV row converter.
 */
#include "V4l2FrameConverter.h"

#include "YuvConverter.h"

#include <algorithm>

size_t V4l2FrameConverter::SourceBytes(Source source, int32_t width, int32_t height)
{
    // Negative sizes count as zero. For example, a 2 x 3 YUYV frame needs 2*3*2 = 12 bytes, while
    // a -5 x 3 frame needs 0.
    const size_t pixels = size_t(std::max(width, 0)) * size_t(std::max(height, 0));
    return source == Source::Yuyv ? pixels * 2 : pixels * 3;
}

bool V4l2FrameConverter::ToBottomUpBgr(Source source, const uint8_t* data, size_t length, int32_t width,
                                       int32_t height, std::vector<uint8_t>& out)
{
    if (width <= 0 || height <= 0 || length < SourceBytes(source, width, height))
        return false;
    const size_t outRow = size_t(width) * 3;
    const size_t inRow = source == Source::Yuyv ? size_t(width) * 2 : outRow;
    out.resize(outRow * size_t(height));
    // One scratch row is reused for every YUYV row; it stays empty for the two RGB layouts.
    std::vector<uint8_t> uyvy(source == Source::Yuyv ? inRow : 0);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* in = data + inRow * size_t(y);
        // Source row 0 lands in the last output row, which is what makes the result bottom-up.
        uint8_t* row = out.data() + outRow * size_t(height - 1 - y);
        switch (source) {
        case Source::Bgr24:
            std::copy(in, in + outRow, row);
            break;
        case Source::Rgb24:
            for (size_t x = 0; x < outRow; x += 3)
                row[x] = in[x + 2], row[x + 1] = in[x + 1], row[x + 2] = in[x];
            break;
        case Source::Yuyv:
            // Y U Y V and U Y V Y differ only in the order within each byte pair.
            for (size_t x = 0; x + 1 < inRow; x += 2)
                uyvy[x] = in[x + 1], uyvy[x + 1] = in[x];
            YuvConverter::Row(uyvy.data(), width, row, YuvConverter::Order::Bgr, false);
            break;
        }
    }
    return true;
}
