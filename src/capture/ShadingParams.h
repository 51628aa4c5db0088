// The shading correction's parameters: the processing window and the per-pixel gain
// table built from a picture of the bare light source. Also one entry of the shading
// cache (one per picture size); entries share their table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct ShadingParams {
    int windowX = 0;
    int windowY = 0;
    int windowWidth = 0;
    int windowHeight = 0;
    int useWindow = 0;
    int tableWidth = 0;   // the picture size the table was built for (the cache key)
    int tableHeight = 0;
    int tableBits = 8;
    // The gain table, one gain in thousandths per pixel and channel, same layout as the
    // pixels. A gain depends only on the reference level at its place, so the table keeps
    // that level (a quarter of the memory of the gains, which every still reads through)
    // and the 256 gains it selects.
    std::shared_ptr<const std::vector<uint8_t>> levels;
    std::array<int, 256> gains{};
    bool fullCorrection = false;  // bright pixels get the whole correction (film out)

    bool HasTable() const { return levels != nullptr; }
    int Gain(size_t index) const { return gains[(*levels)[index]]; }
};
