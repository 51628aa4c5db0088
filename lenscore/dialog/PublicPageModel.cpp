/*
 * Builds the public page's state once, from the property cache and an exposure table. That state
 * is the list entries with their values, the selection for the cached exposure, and the gain range
 * and position. User actions record what was chosen and return a Change. Restore compares those
 * choices with the cached values and returns only the changes needed to go back. The constructor
 * sees only the table, so TableOf wraps a controller's integer-returning calls into the table's
 * boolean callbacks.
 */
#include "PublicPageModel.h"

#include <algorithm>

namespace {

constexpr int32_t kCodeExposureV1 = 0x0004;
constexpr int32_t kCodeExposureHigh = 0x0110;
constexpr int32_t kCodeExposureLow = 0x0111;
constexpr int32_t kKeyGain = 4;

const PropertyInfo* ValidEntry(const std::map<int32_t, PropertyInfo>& map, int32_t key)
{
    auto found = map.find(key);
    return found != map.end() && found->second.valid ? &found->second : nullptr;
}

}  // namespace

PublicPageModel::ExposureTable PublicPageModel::TableOf(ILenscore& controller)
{
    ExposureTable table;
    // The lambdas hold a reference to the controller, so the table must not be used after the
    // controller is gone.
    table.stepCount = [&controller] { return controller.GetExposureStepCount(); };
    table.stepToExposure = [&controller](int32_t step, int32_t* value) {
        return controller.StepToExposure(step, value) != 0;
    };
    table.exposureToStep = [&controller](int32_t value, int32_t* step) {
        return controller.ExposureToStep(value, step) != 0;
    };
    return table;
}

PublicPageModel::PublicPageModel(const PropertyCache& cache, const ExposureTable& table)
    : cachedExposure_(CachedExposure(cache))
{
    if (cachedExposure_) {
        // The table is read only when the cache holds an exposure; an empty stepCount callback
        // counts as no steps.
        const int32_t count = table.stepCount ? table.stepCount() : 0;
        for (int32_t step = 0; step < count; ++step) {
            int32_t value = 0;
            // A step the table cannot convert still gets an entry, shown as "0 ms", so entry
            // indices stay equal to steps.
            if (!table.stepToExposure(step, &value))
                value = 0;
            values_.push_back(value);
            entries_.push_back(ExposureLabel(value));
        }
        int32_t step = 0;
        // Example: with 9 steps, a failed lookup or a step of -1 or 9 selects entry 0.
        if (!table.exposureToStep(*cachedExposure_, &step) || step < 0 || step >= count)
            step = 0;
        // With no steps, the list has no selection (-1).
        selection_ = count > 0 ? step : -1;
        cachedSelection_ = selection_;
    }
    if (const PropertyInfo* gain = ValidEntry(cache.standard, kKeyGain))
        gain_ = *gain;
    if (GainEnabled())
        gainPosition_ = std::clamp(gain_.current, gain_.minimum, gain_.maximum);
}

std::string PublicPageModel::ExposureLabel(int32_t milliseconds)
{
    if (milliseconds < 1000)
        return std::to_string(milliseconds) + " ms";
    // Integer division: 1500 ms shows as "1 sec", and 999 stays "999 ms".
    return std::to_string(milliseconds / 1000) + " sec";
}

std::optional<int32_t> PublicPageModel::CachedExposure(const PropertyCache& cache)
{
    if (cache.version == 1) {
        if (const PropertyInfo* exposure = ValidEntry(cache.extension, kCodeExposureV1))
            return exposure->current;
        return std::nullopt;
    }
    if (cache.version == 2) {
        const PropertyInfo* high = ValidEntry(cache.extension, kCodeExposureHigh);
        const PropertyInfo* low = ValidEntry(cache.extension, kCodeExposureLow);
        // Example: high 0x0001 and low 0x86A0 give 0x000186A0, that is 100000; each half keeps
        // only its low 16 bits.
        if (high != nullptr && low != nullptr)
            return static_cast<int32_t>((static_cast<uint32_t>(high->current) & 0xFFFF) << 16 |
                                        (static_cast<uint32_t>(low->current) & 0xFFFF));
    }
    return std::nullopt;
}

PublicPageModel::Change PublicPageModel::SelectExposureEntry(int index)
{
    // An index outside the list still becomes the selection, and the Change sends exposure 0.
    const int32_t value = index >= 0 && index < static_cast<int>(values_.size()) ? values_[size_t(index)] : 0;
    selection_ = index;
    chosenExposure_ = value;
    return Change{Target::ExtExposure, value};
}

bool PublicPageModel::GainEnabled() const { return gain_.valid && gain_.minimum <= gain_.maximum; }

int PublicPageModel::GainMinimum() const { return GainEnabled() ? gain_.minimum : 0; }

int PublicPageModel::GainMaximum() const { return GainEnabled() ? gain_.maximum : 0; }

PublicPageModel::Change PublicPageModel::ReleaseGain(int position)
{
    gainPosition_ = position;
    return Change{Target::Gain, position};
}

std::vector<PublicPageModel::Change> PublicPageModel::Restore()
{
    std::vector<Change> changes;
    // The exposure goes back only when the page set one that differs from the cached value;
    // choosing the cached entry again sends nothing.
    if (cachedExposure_ && chosenExposure_ && *chosenExposure_ != *cachedExposure_)
        changes.push_back(Change{Target::ExtExposure, *cachedExposure_});
    chosenExposure_.reset();
    selection_ = cachedSelection_;
    if (GainEnabled()) {
        const int cachedPosition = std::clamp(gain_.current, gain_.minimum, gain_.maximum);
        if (gainPosition_ != cachedPosition) {
            gainPosition_ = cachedPosition;
            // This sends the cached value itself, not the clamped position; the two differ when
            // the cached gain lies outside its range.
            changes.push_back(Change{Target::Gain, gain_.current});
        }
    }
    return changes;
}
