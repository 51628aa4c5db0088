// The extension page without its window: which of its controls a device gets, the
// texts it starts with, and the ranges of its three number edits.
#pragma once

#include "ILenscore.h"
#include "NumberEntry.h"

#include <cstdint>
#include <string>

class ExtensionPageModel {
public:
    // The page's controls in reading order.
    enum class Control {
        FirmwareText, ExposureEdit, ExposureSet,
        MotorText, CheckStatus,
        PreviewFrame, NextFrame, FramePosition0, PreviewStep, NextStep,
        EvEdit, EvSet, EvAuto,
        FilmStatusText, FilmStatusGet,
        LightIr, LightWhite,
        StartEditFirst, StartEditSecond, StartSet,
        Count
    };

    // EV and the start-capture levels: the range the device accepts (-127..120).
    static constexpr NumberRange kLevelRange{-127, 120};

    ExtensionPageModel(const PropertyCache& cache, int32_t deviceKind);

    // Version 2 on kind 6 or 7: the whole page. Otherwise only the firmware text, the
    // exposure edit and its "Set".
    bool FullControls() const;
    // Whether a control is enabled; the EV edit and its "Set" also wait while "Auto" is checked.
    bool Enabled(Control control, bool evAutomatic = false) const;

    std::string FirmwareText() const;   // the cache's version, decimal
    std::string ExposureText() const;   // key 0x0004 on version 1, else "0"
    std::string MotorText() const;      // from key 0x1000 ("stop" when not read)
    std::string FilmStatusText() const; // from key 0x0280 (empty when not read)
    // The exposure edit's range: one 16-bit register on version 1, two halves on version 2.
    NumberRange ExposureRange() const;

    static std::string MotorText(bool running);
    // "%s    %s    0x%08X": "Existed" or "Not existed" (bit 1), "Stuck" or "Normal"
    // (bits 2 or 3), the raw value.
    static std::string FilmStatusText(int32_t raw);

private:
    const PropertyInfo* Entry(int32_t code) const;

    PropertyCache cache_;  // its own copy: a model may outlive the cache it was made from
    int32_t kind_;
};
