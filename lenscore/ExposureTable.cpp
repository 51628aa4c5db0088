/*
 * Maps between exposure slider steps and device values by kind. Kinds 2 and 3 index fixed tables
 * of 20 and 26 entries, kinds 6 and 7 use the step itself over 0..100, and any other kind has no
 * steps. Each mapping returns 1 and writes through its pointer only when it succeeds.
 */
#include "ExposureTable.h"

#include <algorithm>
#include <span>

namespace {

constexpr int32_t kTable2[] = {5,    15,   30,   70,   143,  286,  429,  572,  715,  858,
                               1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000};
constexpr int32_t kTable3[] = {5,   15,  30,  70,  140, 210,  280,  350,  420,  490,  560,  630,  700,
                               770, 840, 910, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000};
constexpr int32_t kDigitizerSteps = 101;

std::span<const int32_t> TableFor(int32_t kind)
{
    if (kind == 2)
        return kTable2;
    if (kind == 3)
        return kTable3;
    // Any other kind gets an empty span, so StepCount is 0 for it.
    return {};
}

bool IsDigitizer(int32_t kind) { return kind == 6 || kind == 7; }

}  // namespace

int32_t ExposureTable::StepCount(int32_t kind)
{
    if (IsDigitizer(kind))
        return kDigitizerSteps;
    return static_cast<int32_t>(TableFor(kind).size());
}

int32_t ExposureTable::StepToExposure(int32_t kind, int32_t step, int32_t* value)
{
    if (value == nullptr)
        return 0;
    std::span<const int32_t> table = TableFor(kind);
    if (!table.empty()) {
        bool inside = step >= 0 && static_cast<size_t>(step) < table.size();
        *value = inside ? table[static_cast<size_t>(step)] : table[0];
        return 1;
    }
    if (IsDigitizer(kind) && step >= 0 && step < kDigitizerSteps) {
        *value = step;
        return 1;
    }
    return 0;
}

int32_t ExposureTable::ExposureToStep(int32_t kind, int32_t value, int32_t* step)
{
    if (step == nullptr)
        return 0;
    std::span<const int32_t> table = TableFor(kind);
    if (!table.empty()) {
        // Only exact table values have a step. For kind 2, value 100 returns 0.
        auto found = std::find(table.begin(), table.end(), value);
        if (found == table.end())
            return 0;
        *step = static_cast<int32_t>(found - table.begin());
        return 1;
    }
    // The unsigned cast turns negative values into large ones, so one comparison checks both ends:
    // -1 becomes 4294967295 and fails.
    if (IsDigitizer(kind) && static_cast<uint32_t>(value) < static_cast<uint32_t>(kDigitizerSteps)) {
        *step = value;
        return 1;
    }
    return 0;
}
