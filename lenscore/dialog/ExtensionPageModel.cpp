/*
 * Decides the extension page's enabled controls and starting texts from a copy of the property
 * cache and the device kind. Every lookup goes through Entry, which treats a missing or invalid
 * cache entry as not read. The text methods then fall back to "0", "stop" or an empty text.
 */
#include "ExtensionPageModel.h"

#include <cstdio>
#include <limits>

namespace {

constexpr int32_t kCodeExposureV1 = 0x0004;
constexpr int32_t kCodeFilmStatus = 0x0280;
constexpr int32_t kCodeMotor = 0x1000;

}  // namespace

ExtensionPageModel::ExtensionPageModel(const PropertyCache& cache, int32_t deviceKind)
    : cache_(cache), kind_(deviceKind)
{
}

bool ExtensionPageModel::FullControls() const
{
    // Both the version and the kind must match; everything but the firmware text and the exposure
    // edit with its Set depends on this.
    return cache_.version == 2 && (kind_ == DeviceKindSuper8 || kind_ == DeviceKindRegular8);
}

bool ExtensionPageModel::Enabled(Control control, bool evAutomatic) const
{
    switch (control) {
    case Control::FirmwareText:
    case Control::ExposureEdit:
    case Control::ExposureSet:
        return true;
    case Control::EvEdit:
    case Control::EvSet:
        // With Auto checked, the EV edit and its Set stay disabled even on a device with the full
        // page.
        return FullControls() && !evAutomatic;
    // Count only ends the enum and is never enabled.
    case Control::Count:
        return false;
    default:
        return FullControls();
    }
}

const PropertyInfo* ExtensionPageModel::Entry(int32_t code) const
{
    auto found = cache_.extension.find(code);
    return found != cache_.extension.end() && found->second.valid ? &found->second : nullptr;
}

std::string ExtensionPageModel::FirmwareText() const { return std::to_string(cache_.version); }

std::string ExtensionPageModel::ExposureText() const
{
    // Only version 1 keeps the exposure in one key; every other version starts the edit at "0".
    if (cache_.version != 1)
        return "0";
    const PropertyInfo* exposure = Entry(kCodeExposureV1);
    return std::to_string(exposure != nullptr ? exposure->current : 0);
}

std::string ExtensionPageModel::MotorText() const
{
    const PropertyInfo* motor = Entry(kCodeMotor);
    return MotorText(motor != nullptr && motor->current == 1);
}

std::string ExtensionPageModel::FilmStatusText() const
{
    const PropertyInfo* status = Entry(kCodeFilmStatus);
    return status != nullptr ? FilmStatusText(status->current) : std::string();
}

NumberRange ExtensionPageModel::ExposureRange() const
{
    // Version 2 spreads the value over two 16-bit halves, so the edit accepts every non-negative
    // 32-bit value.
    if (cache_.version == 2)
        return NumberRange{0, std::numeric_limits<int32_t>::max()};
    return NumberRange{0, 0xFFFF};
}

std::string ExtensionPageModel::MotorText(bool running) { return running ? "running" : "stop"; }

std::string ExtensionPageModel::FilmStatusText(int32_t raw)
{
    char text[64];
    // Example: raw 0x6 has bits 1 and 2 set and gives "Existed    Stuck    0x00000006"; raw 0
    // gives "Not existed    Normal    0x00000000".
    std::snprintf(text, sizeof text, "%s    %s    0x%08X", (raw & 0x2) != 0 ? "Existed" : "Not existed",
                  (raw & 0xC) != 0 ? "Stuck" : "Normal", static_cast<unsigned>(raw));
    return text;
}
