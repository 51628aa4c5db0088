// Decodes a JPEG file into an RGB image record with libjpeg. A corrupt or truncated
// stream fails the decode instead of ending the process.
#pragma once

#include "ILenscore.h"

#include <cstdint>
#include <string>

class JpegDecoder {
public:
    // Larger pictures than this are refused (a corrupt header must not ask for gigabytes).
    static constexpr uint64_t kMaxPixels = uint64_t(1) << 26;

    // Resizes record by the reallocation rule (8 bits, 3 channels) and fills it top-down.
    // Logs "can't open <path>" when the file cannot be opened.
    static bool DecodeFile(const std::string& path, StillImageRecord& record);
};
