// The shading correction's parameters: the processing window and the per-pixel gain
// table built from a picture of the bare light source. Also one entry of the shading
// cache (one per picture size); entries share their table.
#pragma once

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
    std::shared_ptr<const std::vector<int>> table;  // gains in thousandths, same layout as the pixels
    bool fullCorrection = false;  // bright pixels get the whole correction (film out)
};
