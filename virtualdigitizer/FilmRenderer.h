// Draws what the digitizer's sensor sees: the gate, and in it a strip of 8 mm film
// with its edge, sprocket holes, frame lines and pictures whose content moves from
// frame to frame and shows the frame number (or, with a reel, the reel's pictures with
// their faults); or the bare light when the gate is empty. Light falls off towards the corners and the lamp gives a warm cast.
// Works row by row from per-column tables in integer arithmetic.
#pragma once

#include "FilmGeometry.h"
#include "ReelPictures.h"
#include "ReelSettings.h"
#include "YuvPlanes.h"

#include <cstdint>
#include <memory>
#include <vector>

class FilmRenderer {
public:
    struct Job {
        int width = FilmGeometry::kFullWidth;
        int height = FilmGeometry::kFullHeight;
        int kind = 6;
        int32_t dpi = 5400;
        bool filmInGate = true;
        int64_t position = 0;  // along position of the gate centre on the film, full-frame pixels
        int acrossJitter = 0;  // film shift across the gate, full-frame pixels
        int reelFrames = 1;    // pictures 0 .. reelFrames-1 carry content, the rest is leader
    };

    void Render(const Job& job, YuvPlanes* planes);
    // Films the reel's pictures instead of the stripes (stripes keep the stripes).
    void UseReel(const ReelSettings& settings);

private:
    enum class RowKind { Mask, Light, Base, Holes, Picture };
    struct Colour {
        uint8_t y, u, v;
    };

    void Prepare(const Job& job);
    void BuildColumns(const Job& job);
    RowKind Classify(const Job& job, int row, int* across) const;
    void FillRow(RowKind kind, int across, uint8_t* y, uint8_t* u, uint8_t* v) const;
    void FillHoles(uint8_t* y, uint8_t* u, uint8_t* v) const;
    void FillPicture(int across, uint8_t* y, uint8_t* u, uint8_t* v) const;
    void FillReelPicture(int across, uint8_t* y, uint8_t* u, uint8_t* v) const;
    void AssignReelSlots();
    void DrawNumbers(int across, uint8_t* y) const;
    void Shade(int row, uint8_t* y, uint8_t* u, uint8_t* v);

    FilmGeometry m_geometry;
    int m_width = 0, m_height = 0, m_kind = 0;
    int32_t m_dpi = 0;
    std::vector<uint16_t> m_columnGain;      // 8.8 fixed point, along
    std::vector<uint16_t> m_columnGainHalf;  // the same at every second column (chroma)
    std::vector<uint16_t> m_rowGain;         // 8.8 fixed point, across
    // Per column, rebuilt for every frame.
    std::vector<uint8_t> m_hole;         // 1 inside a sprocket hole
    std::vector<uint8_t> m_inPicture;    // 1 inside a picture
    std::vector<uint8_t> m_phase;        // content pattern phase
    std::vector<uint8_t> m_shade;        // content brightness from the picture's top
    std::vector<uint8_t> m_holeHalf;     // m_hole at every second column
    std::vector<uint8_t> m_inPictureHalf;
    std::vector<uint8_t> m_pictureV;     // picture chroma at every second column
    // Glyph row bits of each digit of the column's frame number (kMaxDigits per column).
    std::vector<uint8_t> m_glyphBits;
    // With a reel: the column's frame and its position along that frame's picture.
    ReelSettings m_reelSettings;
    std::unique_ptr<ReelPictures> m_reel;
    std::vector<int32_t> m_frameOf;
    std::vector<int32_t> m_alongPicture;
    std::vector<uint8_t> m_slot;
};
