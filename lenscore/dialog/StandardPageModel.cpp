/*
 * Holds a copy of the cached PropertyInfo for each cache key, together with the slider position it
 * now shows. Values and positions differ only for the iris, where ToPosition divides by kIrisScale
 * and ToValue multiplies by it. Every action updates position_ and returns what to send. MoveAllTo
 * serves both Restore and Defaults by comparing each enabled slider with the target field, so
 * repeating either call sends nothing.
 */
#include "StandardPageModel.h"

#include <algorithm>

StandardPageModel::StandardPageModel(const PropertyCache& cache)
{
    for (int32_t key = 0; key < kKeyCount; ++key) {
        auto found = cache.standard.find(key);
        // A key missing from the cache keeps its value-initialized entry, which is not valid, so
        // that control stays disabled.
        if (found != cache.standard.end())
            info_[key] = found->second;
        // Example for the iris: current 57 with range 10..80 gives position 5 within 1..8.
        position_[key] = Enabled(key) ? std::clamp(ToPosition(key, info_[key].current), Minimum(key), Maximum(key))
                                      : 0;
    }
}

const std::vector<std::string>& StandardPageModel::ExposureEntries()
{
    static const std::vector<std::string> entries = {"143 ms", "286 ms", "429 ms", "572 ms", "715 ms",
                                                     "858 ms", "1 sec",  "2 sec",  "4 sec"};
    return entries;
}

bool StandardPageModel::Enabled(int32_t key) const
{
    if (key < 0 || key >= kKeyCount)
        return false;
    const PropertyInfo& info = info_[key];
    return info.valid && info.minimum <= info.maximum;
}

bool StandardPageModel::DefaultEnabled() const
{
    for (int32_t key = 0; key < kKeyCount; ++key)
        if (Enabled(key))
            return true;
    return false;
}

int StandardPageModel::ToPosition(int32_t key, int32_t value)
{
    // Integer division truncates, so iris values 50 and 57 both stand at position 5.
    return key == KeyIris ? value / kIrisScale : value;
}

int32_t StandardPageModel::ToValue(int32_t key, int position)
{
    return key == KeyIris ? position * kIrisScale : position;
}

int StandardPageModel::Minimum(int32_t key) const { return Enabled(key) ? ToPosition(key, info_[key].minimum) : 0; }

int StandardPageModel::Maximum(int32_t key) const { return Enabled(key) ? ToPosition(key, info_[key].maximum) : 0; }

int StandardPageModel::Position(int32_t key) const { return key >= 0 && key < kKeyCount ? position_[key] : 0; }

int StandardPageModel::ExposureListSelection() const
{
    if (!ExposureListEnabled())
        return -1;
    // Computed in 64 bits so the subtraction cannot overflow; with minimum 2, position 5 selects
    // entry 3, "572 ms".
    const int64_t index = int64_t(position_[KeyExposure]) - info_[KeyExposure].minimum;
    return index >= 0 && index < int64_t(ExposureEntries().size()) ? static_cast<int>(index) : -1;
}

StandardPageModel::Change StandardPageModel::SelectExposureEntry(int index)
{
    // Only the stored position is clamped, not the value sent: with minimum 0 and maximum 5, entry
    // 8 still sends 8.
    const int32_t value = info_[KeyExposure].minimum + index;
    position_[KeyExposure] = std::clamp(value, Minimum(KeyExposure), Maximum(KeyExposure));
    return Change{KeyExposure, value};
}

StandardPageModel::Change StandardPageModel::ReleaseSlider(int32_t key, int position)
{
    // The position is stored as released, without being checked against the range.
    position_[key] = position;
    return Change{key, ToValue(key, position)};
}

std::vector<StandardPageModel::Change> StandardPageModel::MoveAllTo(int32_t PropertyInfo::*field)
{
    std::vector<Change> changes;
    for (int32_t key = 0; key < kKeyCount; ++key) {
        if (!Enabled(key))
            continue;
        const int32_t target = info_[key].*field;
        const int targetPosition = std::clamp(ToPosition(key, target), Minimum(key), Maximum(key));
        // The comparison is in positions, so an iris at 57 with target 50 counts as already there
        // and sends nothing.
        if (position_[key] == targetPosition)
            continue;
        position_[key] = targetPosition;
        // The Change carries the target value itself, not ToValue of the clamped position.
        changes.push_back(Change{key, target});
    }
    return changes;
}

std::vector<StandardPageModel::Change> StandardPageModel::Restore() { return MoveAllTo(&PropertyInfo::current); }

std::vector<StandardPageModel::Change> StandardPageModel::Defaults() { return MoveAllTo(&PropertyInfo::defaultValue); }
