// Turns a rendered picture and its status block into the bytes the digitizer sends:
// UYVY with the status block in the first 148 bytes of the last row, or a JPEG
// (4:2:2, fed as raw YCbCr so no colour conversion runs) followed by the block.
#pragma once

#include "StatusTrailer.h"
#include "YuvPlanes.h"

#include <cstdint>
#include <vector>

class FrameEncoder {
public:
    static void PackUyvy(const YuvPlanes& planes, const StatusTrailer& status, std::vector<uint8_t>* out);
    // false when libjpeg reports an error (out is then empty).
    static bool EncodeMjpg(const YuvPlanes& planes, const StatusTrailer& status, std::vector<uint8_t>* out,
                           int quality = 85);
};
