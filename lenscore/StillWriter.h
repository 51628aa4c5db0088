// Writes the still store to a BMP, JPEG or TIFF file. The caller holds the still lock
// (StillStore::Lock()) for the whole call and has checked that a still is kept.
#pragma once

#include "ILenscore.h"

#include <cstdint>
#include <string>

class StillWriter {
public:
    enum FileType : int32_t { FileBmp = 1, FileJpeg = 2, FileTiff = 3 };

    // Returns 1 when the file was written, else 0. Bit depth 16 is accepted with TIFF
    // only. A TIFF at bit depth 8 first reduces a 16-bit gray store to 8 bits, and the
    // store stays reduced. The path gets the type's extension appended unless it ends in it.
    static int32_t SaveStill(StillImageRecord& store, const wchar_t* path, int32_t fileType, int32_t bitDepth);

    // The path with the extension rule applied; empty for an unknown type.
    static std::wstring TargetPath(const std::wstring& path, int32_t fileType);

    // Each writes the store and returns 1, or 0 with nothing left behind. progress goes
    // from row / height to 1.
    static int32_t WriteBmp(const StillImageRecord& store, const std::string& path, float* progress);
    static int32_t WriteJpg(const StillImageRecord& store, const std::string& path, float* progress);
    static int32_t WriteTiff(const StillImageRecord& store, const std::string& path, float* progress);

    // A 1-channel 16-bit store becomes 1-channel 8-bit from the high bytes; false when
    // the new buffer cannot be allocated (the store is then unchanged).
    static bool ReduceToEightBit(StillImageRecord& store);
};
