// Brings frames of a plain camera into the layout the library's RGB24 grabber takes,
// bottom-up B, G, R rows of width x 3 bytes: V4L2's RGB24 and BGR24 come top-down (and
// RGB24 in the other colour order), and a camera without either sends YUYV.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class V4l2FrameConverter {
public:
    enum class Source { Bgr24, Rgb24, Yuyv };

    // Bytes a whole frame of the source layout needs.
    static size_t SourceBytes(Source source, int32_t width, int32_t height);
    // false (out untouched) when the frame is shorter than a whole picture.
    static bool ToBottomUpBgr(Source source, const uint8_t* data, size_t length, int32_t width, int32_t height,
                              std::vector<uint8_t>& out);
};
