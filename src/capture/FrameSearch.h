// The numeric core of the frame search: finds the sprocket hole in a band at the left
// edge of a full still and derives the picture rectangle from it. Works on integer
// luma buffers allocated once per geometry; one thread at a time.
#pragma once

#include <functional>
#include <vector>

#include "capture/HoleRecord.h"
#include "image/RgbView.h"
#include "capture/SearchGeometry.h"
#include "capture/SearchRect.h"

class FrameSearch {
public:
    // Inner result codes.
    static constexpr int kFound = 1;
    static constexpr int kOffPosition = -5;
    static constexpr int kNotFound = -1;
    static constexpr int kBandOutside = -4;
    static constexpr int kNoProbe = -100;
    static constexpr int kTwoHoles = -10200;
    static constexpr int kNoRightEdge = -10101;
    // Search types.
    static constexpr int kFresh = 1;
    static constexpr int kTracking = 2;

    struct GateResult {
        int dpi = 0;           // trunc(resolution)
        float resolution = 0;  // dots per inch
        double gateMm = 0;     // gate position from the left edge of the still
        int left = 0;
        int right = 0;
    };
    // Resolution and gate position from a still with an empty gate; false when the bright
    // gate is not found or the resolution lies outside [dpiMin, dpiMax].
    static bool MeasureGate(const RgbView& image, int dpiMin, int dpiMax, GateResult& out);

    bool SetSearchGeometry(int filmFormat, int imageHeight, double widthMm, int dpi);
    void AllocSearchBuffers();
    bool IsReady() const { return m_ready; }
    const SearchGeometry& Geometry() const { return m_geo; }

    // Fills luma, gradient and row flags for the band; -1 when the band leaves the image.
    int BuildEdgeRows(const RgbView& image, const SearchRect& band, int percent = 70);
    int BrightnessThreshold(int percent) const;
    void FindEdgesAroundProbes(HoleRecord probes[2], int probeA = 240, int probeB = 442) const;
    void FindHoleRightEdge(HoleRecord& record, int threshold) const;
    // Called with each band (in the image) before the search reads it.
    using BandReader = std::function<void(const SearchRect& band)>;
    int FindHoleInBand(const RgbView& image, HoleRecord& hole, SearchRect& frame, int type,
                       const BandReader& beforeRead = {});
    int Kadrix_FindHoleAndFrmae(const RgbView& image, HoleRecord& hole, SearchRect& frame, int type,
                                const BandReader& beforeRead = {});
    SearchRect FrameFromHole(const HoleRecord& hole) const;

    void ClearTracking() { m_tracking = false; }
    bool IsTracking() const { return m_tracking; }

    // The buffers, for tests.
    const std::vector<int>& Luma() const { return m_luma; }
    const std::vector<int>& RowFlags() const { return m_rowFlags; }

private:
    void ReadBandLuma(const RgbView& image, const SearchRect& band);
    void NormaliseLuma();
    void BuildGradient();
    void FlagEdgeRows(int percent);
    void ApplyTracking(HoleRecord& hole);
    int SearchShifted(const RgbView& image, HoleRecord& hole, SearchRect& frame, int type, int shift,
                      const BandReader& beforeRead);

    SearchGeometry m_geo;
    bool m_ready = false;
    std::vector<int> m_luma;      // bandH x searchW, normalised to 0..255
    std::vector<int> m_gradient;  // bandH x searchW
    std::vector<int> m_rowFlags;  // bandH
    bool m_tracking = false;
    int m_trackLeft = 0;
    int m_trackRight = 0;
};
