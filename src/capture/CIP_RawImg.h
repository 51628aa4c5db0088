// Describes a picture for the image-processing operations: interleaved R, G, B, rows
// top-down without padding. Does not own the pixels.
#pragma once

#include <array>
#include <cstdint>

#include "capture/IPString.h"

class CIP_RawImg {
public:
    CIP_RawImg() = default;
    CIP_RawImg(uint8_t* pixels, int w, int h, int bitsPerChannel = 8, int channelCount = 3)
        : data(pixels), width(w), height(h), bits(bitsPerChannel), channels(channelCount)
    {
    }
    virtual ~CIP_RawImg() = default;

    // Complete: pixels, a size, 8 bits and three channels (the only kind processed).
    bool IsComplete() const { return data && width > 0 && height > 0 && bits == 8 && channels == 3; }
    bool SameLayout(const CIP_RawImg& other) const
    {
        return width == other.width && height == other.height && bits == other.bits && channels == other.channels;
    }

    uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    int bits = 8;
    int channels = 3;
    std::array<std::array<uint32_t, 256>, 3> histograms{};
    long pixelCount = 0;  // of the region last measured
    IPString name;
};
