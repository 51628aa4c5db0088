#include "capture/CIP_ImageProcess.h"

#include <algorithm>

#include "capture/ImageOps.h"

namespace Global {
CIP_ImageProcess g_imageProcess;
}

void CIP_ImageProcess::SetRegion(int x0, int y0, int x1, int y1)
{
    m_x0 = x0;
    m_y0 = y0;
    m_x1 = x1;
    m_y1 = y1;
}

CIP_ImageProcess::Region CIP_ImageProcess::ClippedRegion(const CIP_RawImg& picture) const
{
    return Region{std::clamp(m_x0, 0, picture.width), std::clamp(m_y0, 0, picture.height),
                  std::clamp(m_x1, 0, picture.width), std::clamp(m_y1, 0, picture.height)};
}

int CIP_ImageProcess::ComputeHistograms(CIP_RawImg& picture) const
{
    if (!picture.IsComplete())
        return ImageOps::kApplyPictureIncomplete;
    const Region r = ClippedRegion(picture);
    picture.pixelCount = std::max(r.x1 - r.x0, 0) * static_cast<long>(std::max(r.y1 - r.y0, 0));
    Measure(picture.data, picture.width, r.x0, r.y0, r.x1, r.y1, picture.histograms);
    return ImageOps::kOk;
}

void CIP_ImageProcess::Measure(const uint8_t* pixels, int width, int x0, int y0, int x1, int y1,
                               ChannelHistograms& out)
{
    // Neighbouring pixels count into separate sets, so that runs of one level do not wait
    // on the same counter.
    ChannelHistograms odd{};
    for (auto& h : out)
        h.fill(0);
    uint32_t* even0 = out[0].data();
    uint32_t* even1 = out[1].data();
    uint32_t* even2 = out[2].data();
    uint32_t* odd0 = odd[0].data();
    uint32_t* odd1 = odd[1].data();
    uint32_t* odd2 = odd[2].data();
    for (int y = y0; y < y1; ++y) {
        const uint8_t* p = pixels + (static_cast<size_t>(y) * width + x0) * 3;
        int x = x0;
        for (; x + 1 < x1; x += 2, p += 6) {
            ++even0[p[0]];
            ++even1[p[1]];
            ++even2[p[2]];
            ++odd0[p[3]];
            ++odd1[p[4]];
            ++odd2[p[5]];
        }
        if (x < x1) {
            ++even0[p[0]];
            ++even1[p[1]];
            ++even2[p[2]];
        }
    }
    for (size_t c = 0; c < 3; ++c)
        for (size_t v = 0; v < 256; ++v)
            out[c][v] += odd[c][v];
}

int CIP_ImageProcess::ComputeContrastTable(const CIP_RawImg& picture)
{
    if (picture.channels != 3)
        return ImageOps::kWrongChannelCount;
    int low = 256;
    int high = -1;
    for (const auto& h : picture.histograms) {
        const auto lowest = std::find_if(h.begin(), h.end(), [](uint32_t n) { return n > 0; });
        if (lowest == h.end())
            continue;
        const auto highest = std::find_if(h.rbegin(), h.rend(), [](uint32_t n) { return n > 0; });
        low = std::min(low, static_cast<int>(lowest - h.begin()) + 1);
        high = std::max(high, static_cast<int>(h.rend() - highest) - 2);
    }
    if (low >= high)
        return ImageOps::kOk;
    m_low = low;
    m_high = high;
    std::array<uint16_t, 256> table{};
    for (int v = 0; v < 256; ++v) {
        if (v < low)
            table[static_cast<size_t>(v)] = 0;
        else if (v < high)
            table[static_cast<size_t>(v)] =
                static_cast<uint16_t>(255.0f * static_cast<float>(v - low) / static_cast<float>(high - low));
        else
            table[static_cast<size_t>(v)] = 255;
    }
    m_tables.fill(table);
    return ImageOps::kOk;
}

int CIP_ImageProcess::ApplyContrastTable(CIP_RawImg& picture) const
{
    if (!picture.IsComplete())
        return ImageOps::kApplyPictureIncomplete;
    const Region r = ClippedRegion(picture);
    // Byte tables in locals: the stores below could alias the members as far as the
    // compiler knows.
    uint8_t tables[3][256];
    for (size_t c = 0; c < 3; ++c)
        for (size_t v = 0; v < 256; ++v)
            tables[c][v] = static_cast<uint8_t>(m_tables[c][v]);
    for (int y = r.y0; y < r.y1; ++y) {
        uint8_t* p = picture.data + (static_cast<size_t>(y) * picture.width + r.x0) * 3;
        for (int x = r.x0; x < r.x1; ++x, p += 3) {
            p[0] = tables[0][p[0]];
            p[1] = tables[1][p[1]];
            p[2] = tables[2][p[2]];
        }
    }
    return ImageOps::kOk;
}

bool CIP_ImageProcess::AutoContrast(uint8_t* pixels, int width, int height, int x0, int y0, int x1, int y1,
                                    bool recompute)
{
    CIP_RawImg picture(pixels, width, height);
    SetRegion(x0, y0, x1, y1);
    if (recompute) {
        ComputeHistograms(picture);
        ComputeContrastTable(picture);
    }
    ApplyContrastTable(picture);
    return true;
}

bool CIP_ImageProcess::AutoContrast(uint8_t* pixels, int width, int height, int x0, int y0, int x1, int y1,
                                    const ChannelHistograms& measured, bool recompute)
{
    CIP_RawImg picture(pixels, width, height);
    SetRegion(x0, y0, x1, y1);
    if (recompute) {
        picture.histograms = measured;
        ComputeContrastTable(picture);
    }
    ApplyContrastTable(picture);
    return true;
}

bool AutoContrast(uint8_t* pixels, int width, int height, const wxRect& region, bool recompute)
{
    return Global::g_imageProcess.AutoContrast(pixels, width, height, region.x, region.y, region.GetRight() + 1,
                                               region.GetBottom() + 1, recompute);
}

bool AutoContrast(uint8_t* pixels, int width, int height, const wxRect& region, const ChannelHistograms& measured,
                  bool recompute)
{
    return Global::g_imageProcess.AutoContrast(pixels, width, height, region.x, region.y, region.GetRight() + 1,
                                               region.GetBottom() + 1, measured, recompute);
}
