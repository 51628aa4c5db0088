/*
 * Reads the firmware version and the resolution once per attach. Fills a caller's cache from the
 * camera: ranges and current values for standard keys 0..4, then the private codes of firmware
 * generation 1 or 2. Each entry is created before its reads, so a failed read leaves that entry's
 * earlier or default fields in place.
 */
#include "ExtensionProperties.h"

#include <vector>

namespace {

constexpr int32_t kCodeFirmwareVersion = 0x0001;
constexpr int32_t kCodeDpi = 0x0101;

std::vector<int32_t> ExtensionCodes(int32_t version)
{
    if (version == 1)
        return {0x0001, 0x0004};
    if (version == 2)
        return {0x0001, 0x0002, 0x0110, 0x0111, 0x0116, 0x0200, 0x0280, 0x0290, 0x1000};
    return {};
}

}  // namespace

void ExtensionProperties::OnAttach()
{
    int32_t value = 0;
    // A failed read keeps the value from the previous attach.
    if (Succeeded(PrivateCommand_Get(kCodeFirmwareVersion, &value)))
        firmwareVersion = value;
    if (Succeeded(PrivateCommand_Get(kCodeDpi, &value)))
        dpi = value;
}

void ExtensionProperties::FillCache(PropertyCache* cache)
{
    if (cache == nullptr)
        return;
    // The version is set first because FillExtension picks its codes from cache.version. A version
    // other than 1 or 2 adds no private entries.
    cache->version = firmwareVersion;
    FillStandard(*cache);
    FillExtension(*cache);
}

void ExtensionProperties::FillStandard(PropertyCache& cache)
{
    for (int32_t key = 0; key <= 4; ++key) {
        // An entry already present stays in place and is refreshed.
        auto entry = cache.standard.try_emplace(key, PropertyInfo{}).first;
        CameraRange range;
        // Without a range, the entry keeps its previous fields, or the default PropertyInfo for a
        // new key.
        if (!Succeeded(GetRange(key, &range)))
            continue;
        PropertyInfo& info = entry->second;
        info.minimum = range.minimum;
        info.maximum = range.maximum;
        info.defaultValue = range.defaultValue;
        int32_t current = 0;
        // valid is set here but never cleared, so an entry filled earlier keeps valid and its old
        // current value when Get fails.
        if (Succeeded(Get(key, &current))) {
            info.current = current;
            info.valid = true;
        }
    }
}

void ExtensionProperties::FillExtension(PropertyCache& cache)
{
    for (int32_t code : ExtensionCodes(cache.version)) {
        PropertyInfo& info = cache.extension.try_emplace(code, PropertyInfo{}).first->second;
        // Private registers get the full 16-bit range with default 0, and these limits are not
        // read from the device.
        info.minimum = 0;
        info.maximum = 0xFFFF;
        info.defaultValue = 0;
        int32_t value = 0;
        if (Succeeded(PrivateCommand_Get(code, &value))) {
            info.current = value;
            info.valid = true;
        }
    }
}
