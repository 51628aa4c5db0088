// Draws full stills of Super 8 film for the frame search: dark film base, bright
// sprocket holes, a textured picture area. Sizes in pixels of the still.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "image/RgbView.h"

class SyntheticFilm {
public:
    SyntheticFilm(int width = 2176, int height = 1944, uint8_t base = 20) : m_width(width), m_height(height)
    {
        m_rgb.assign(static_cast<size_t>(width) * height * 3, base);
    }

    void Fill(int left, int top, int right, int bottom, uint8_t value)  // right, bottom exclusive
    {
        for (int y = std::max(top, 0); y < std::min(bottom, m_height); ++y)
            for (int x = std::max(left, 0); x < std::min(right, m_width); ++x)
                for (int c = 0; c < 3; ++c)
                    m_rgb[(static_cast<size_t>(y) * m_width + x) * 3 + c] = value;
    }
    // A hole of 243 x 194 (5400 dpi) with its centre row at centreY and its left column at left.
    void Hole(int centreY, int left = 150, int length = 243, int width = 194)
    {
        const int top = centreY - length / 2;
        Fill(left, top, left + width, top + length, 240);
    }
    // Picture content: a diagonal texture that stays below the hole's brightness.
    void Picture(int left, int top, int right, int bottom)
    {
        for (int y = std::max(top, 0); y < std::min(bottom, m_height); ++y)
            for (int x = std::max(left, 0); x < std::min(right, m_width); ++x) {
                uint8_t* p = &m_rgb[(static_cast<size_t>(y) * m_width + x) * 3];
                p[0] = static_cast<uint8_t>(60 + (x + y) % 120);
                p[1] = static_cast<uint8_t>(70 + (x * 3 + y) % 100);
                p[2] = static_cast<uint8_t>(50 + (y * 2) % 90);
            }
    }
    RgbView View() const { return RgbView{m_rgb.data(), m_width, m_height}; }
    std::vector<uint8_t>& Pixels() { return m_rgb; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

private:
    int m_width;
    int m_height;
    std::vector<uint8_t> m_rgb;
};
