// Auto contrast: a linear stretch of a region's levels to the full range, with one
// table for all three channels so the colour balance is kept. The tables persist
// between calls; the caller decides when to rebuild them. One process-wide instance
// (Global::g_imageProcess), used by the capture worker only.
#pragma once

#include <array>
#include <cstdint>

#include <wx/gdicmn.h>

#include "capture/CIP_RawImg.h"
#include "capture/IPString.h"
#include "capture/RegionLevels.h"

class CIP_ImageProcess {
public:
    CIP_ImageProcess() = default;
    virtual ~CIP_ImageProcess() = default;

    // Region columns x0 .. x1 - 1, rows y0 .. y1 - 1, clipped to the picture.
    void SetRegion(int x0, int y0, int x1, int y1);
    // One histogram per channel over the region into picture.histograms.
    int ComputeHistograms(CIP_RawImg& picture) const;
    // Low point: one above the lowest level present (smallest over the channels); high
    // point: one below the highest (largest over the channels). A flat region keeps the
    // previous tables.
    int ComputeContrastTable(const CIP_RawImg& picture);
    // The same from the lowest and highest levels of each channel.
    void ComputeContrastTable(const RegionLevels& levels);
    int ApplyContrastTable(CIP_RawImg& picture) const;
    bool AutoContrast(uint8_t* pixels, int width, int height, int x0, int y0, int x1, int y1, bool recompute);
    // The same with the region's levels measured already.
    bool AutoContrast(uint8_t* pixels, int width, int height, int x0, int y0, int x1, int y1,
                      const RegionLevels& measured, bool recompute);

    const std::array<uint16_t, 256>& Table(int channel) const { return m_tables[static_cast<size_t>(channel)]; }
    int LowPoint() const { return m_low; }
    int HighPoint() const { return m_high; }

private:
    struct Region {
        int x0, y0, x1, y1;
    };
    Region ClippedRegion(const CIP_RawImg& picture) const;

    int m_x0 = 0, m_y0 = 0, m_x1 = 0, m_y1 = 0;
    std::array<std::array<uint16_t, 256>, 3> m_tables{};  // start at 0
    int m_low = 0;
    int m_high = 0;
    IPString m_name{"AutoContrast"};
};

// The capture worker's entry: region (x, y, width, height) of an 8-bit RGB picture.
bool AutoContrast(uint8_t* pixels, int width, int height, const wxRect& region, bool recompute);
// The same with the region's levels measured already.
bool AutoContrast(uint8_t* pixels, int width, int height, const wxRect& region, const RegionLevels& measured,
                  bool recompute);

namespace Global {
extern CIP_ImageProcess g_imageProcess;
}
