// The public-properties page without its window: the "Exposure Time" list built from
// the controller's exposure table, its selection for the cached exposure, the gain
// slider, and what "Restore" sends back.
#pragma once

#include "ILenscore.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class PublicPageModel {
public:
    // The controller's exposure table (GetExposureStepCount, StepToExposure, ExposureToStep).
    struct ExposureTable {
        std::function<int32_t()> stepCount;
        std::function<bool(int32_t step, int32_t* value)> stepToExposure;
        std::function<bool(int32_t value, int32_t* step)> exposureToStep;
    };
    // Bound to a controller.
    static ExposureTable TableOf(ILenscore& controller);

    enum class Target { ExtExposure, Gain };
    struct Change {
        Target target;
        int32_t value;
        bool operator==(const Change&) const = default;
    };

    PublicPageModel(const PropertyCache& cache, const ExposureTable& table);

    // "%d ms" below 1000, "%d sec" (value / 1000) from 1000 on.
    static std::string ExposureLabel(int32_t milliseconds);
    // The cached extension exposure: key 0x0004 on version 1; keys 0x0110 (high half) and
    // 0x0111 (low half) on version 2; none otherwise or when not read.
    static std::optional<int32_t> CachedExposure(const PropertyCache& cache);

    bool ExposureListEnabled() const { return cachedExposure_.has_value(); }
    const std::vector<std::string>& ExposureEntries() const { return entries_; }
    // ExposureToStep of the cached exposure, 0 when that fails; -1 when disabled.
    int ExposureSelection() const { return selection_; }
    // The user chose entry index: the exposure to set.
    Change SelectExposureEntry(int index);

    bool GainEnabled() const;
    int GainMinimum() const;
    int GainMaximum() const;
    int GainPosition() const { return gainPosition_; }
    Change ReleaseGain(int position);

    // The cached exposure when this page set another one, the cached gain when the slider
    // stands elsewhere; the controls are taken to move back.
    std::vector<Change> Restore();

private:
    std::optional<int32_t> cachedExposure_;
    std::vector<std::string> entries_;
    std::vector<int32_t> values_;
    int selection_ = -1;
    int cachedSelection_ = -1;
    std::optional<int32_t> chosenExposure_;  // set by SelectExposureEntry, cleared by Restore
    PropertyInfo gain_{};
    int gainPosition_ = 0;
};
