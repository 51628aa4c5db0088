// Writing and reading a reel's pictures: JPEG (libjpeg) as a capture saves frames, PNG
// (FFmpeg's encoder) where nothing may be lost. Writes go to a temporary file renamed
// into place, so a frame file is whole or absent.
#pragma once

#include "RgbImage.h"

#include <string>

class PictureFiles {
public:
    static bool WriteJpeg(const std::string& path, const RgbImage& picture, int quality);
    static bool WritePng(const std::string& path, const RgbImage& picture);
    // A JPEG or PNG file at its own size; false when it cannot be read.
    static bool Read(const std::string& path, RgbImage* picture);

private:
    static bool EncodeJpeg(const std::string& path, const RgbImage& picture, int quality);
    static bool EncodePng(const std::string& path, const RgbImage& picture);
    static bool MoveIntoPlace(const std::string& temporary, const std::string& path, bool written);
};
