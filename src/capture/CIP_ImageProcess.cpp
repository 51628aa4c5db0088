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
    for (auto& h : picture.histograms)
        h.fill(0);
    const Region r = ClippedRegion(picture);
    picture.pixelCount = std::max(r.x1 - r.x0, 0) * static_cast<long>(std::max(r.y1 - r.y0, 0));
    for (int y = r.y0; y < r.y1; ++y) {
        const uint8_t* p = picture.data + (static_cast<size_t>(y) * picture.width + r.x0) * 3;
        for (int x = r.x0; x < r.x1; ++x, p += 3) {
            ++picture.histograms[0][p[0]];
            ++picture.histograms[1][p[1]];
            ++picture.histograms[2][p[2]];
        }
    }
    return ImageOps::kOk;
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
    for (int y = r.y0; y < r.y1; ++y) {
        uint8_t* p = picture.data + (static_cast<size_t>(y) * picture.width + r.x0) * 3;
        for (int x = r.x0; x < r.x1; ++x, p += 3)
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<uint8_t>(m_tables[static_cast<size_t>(c)][p[c]]);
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

bool AutoContrast(uint8_t* pixels, int width, int height, const wxRect& region, bool recompute)
{
    return Global::g_imageProcess.AutoContrast(pixels, width, height, region.x, region.y, region.GetRight() + 1,
                                               region.GetBottom() + 1, recompute);
}
