// The standard page without its window: for a property cache, which controls are
// enabled, where each slider runs and stands, what the exposure list offers and
// selects, and what a user action, "Default" and "Restore" send to the controller.
// Positions are slider units; the iris slider runs in tenths of the iris value.
#pragma once

#include "ILenscore.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class StandardPageModel {
public:
    // Cache keys, also the slider order of the page.
    enum Key : int32_t { KeyExposure = 0, KeyZoom = 1, KeyFocus = 2, KeyIris = 3, KeyGain = 4 };
    static constexpr int kKeyCount = 5;
    static constexpr int kIrisScale = 10;

    struct Change {
        int32_t key;
        int32_t value;  // the property value to set (iris: position x 10, or the cached value)
        bool operator==(const Change&) const = default;
    };

    explicit StandardPageModel(const PropertyCache& cache);

    // "143 ms" .. "4 sec": the exposure list's fixed entries.
    static const std::vector<std::string>& ExposureEntries();

    // A control is enabled when its cache entry is valid (and its range not reversed).
    bool Enabled(int32_t key) const;
    bool ExposureListEnabled() const { return Enabled(KeyExposure); }
    // "Default" is enabled when any control is.
    bool DefaultEnabled() const;

    int Minimum(int32_t key) const;   // slider range, in positions
    int Maximum(int32_t key) const;
    int Position(int32_t key) const;  // where the control stands now
    // Entry of the exposure list for the exposure now shown: position - minimum, or -1
    // when that lies outside the list.
    int ExposureListSelection() const;

    // The user chose exposure list entry index: the exposure to set (minimum + index).
    Change SelectExposureEntry(int index);
    // The user released a slider at position: the value to set.
    Change ReleaseSlider(int32_t key, int position);

    // For every enabled control that stands elsewhere than the cached current value
    // (Restore) or the cached default (Default): the value to set. The controls are
    // taken to move there.
    std::vector<Change> Restore();
    std::vector<Change> Defaults();

    static int ToPosition(int32_t key, int32_t value);
    static int32_t ToValue(int32_t key, int position);

private:
    std::vector<Change> MoveAllTo(int32_t PropertyInfo::*field);

    std::array<PropertyInfo, kKeyCount> info_{};
    std::array<int, kKeyCount> position_{};
};
