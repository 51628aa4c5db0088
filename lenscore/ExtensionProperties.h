// The digitizer's property set: the camera controls plus the firmware version and the
// resolution read once per attach.
#pragma once

#include "CameraPropertiesBase.h"

#include <atomic>

class ExtensionProperties : public CameraPropertiesBase {
public:
    // Values of 0x0001 and 0x0101 read at the last attach; kept across a close.
    std::atomic<int32_t> firmwareVersion{0};
    std::atomic<int32_t> dpi{0};

    // Fills the caller's cache: standard keys 0..4, then the private codes of the
    // firmware generation.
    void FillCache(PropertyCache* cache);

protected:
    void OnAttach() override;
    void OnDetach() override {}

private:
    void FillStandard(PropertyCache& cache);
    void FillExtension(PropertyCache& cache);
};
