// The 19 bytes the larger digitizer model appends to every frame file: where the frame
// was cut from the full still (x, y) and the still's size, as little-endian int32, then
// "ZUN". Combining puts such a frame back into its still for the diagonal green filter,
// so the filter sees the same neighbours at the frame's edges as in the still.
#pragma once

#include <cstddef>
#include <cstdint>

#include <wx/string.h>

class STImage;

class FrameTrailer {
public:
    static constexpr size_t kBytes = 19;

    int32_t x = 0;
    int32_t y = 0;
    int32_t stillWidth = 0;
    int32_t stillHeight = 0;

    // True when the file ends with a trailer; fills the four values.
    bool Read(const wxString& path);
    bool Parse(const uint8_t* bytes, size_t length);

    // Replaces frame (8-bit RGB) by the frame region of DiagonalGreenFilter applied to the
    // still rebuilt around it (black elsewhere). Computed within the frame only, so values
    // far outside the picture cost nothing; pixels that fall outside the still turn black.
    void RestoreFrameRegion(STImage& frame) const;

    // Each pixel moves by e = floor((G + G of the lower-right neighbour) / 2) - G in all
    // three channels; the last row and column reuse the nearest inner e. Pictures smaller
    // than 2 x 2, or not 8-bit RGB, are copied unchanged. out must not be src.
    static void DiagonalGreenFilter(const STImage& src, STImage& out);
};
