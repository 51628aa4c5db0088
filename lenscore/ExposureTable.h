// Exposure steps of the public-properties tab: a table of times for the two gray
// cameras, the step itself for the film digitizers.
#pragma once

#include <cstdint>

class ExposureTable {
public:
    static int32_t StepCount(int32_t kind);
    // 1 when the step was mapped; kinds 2 and 3 map a step beyond the table to 5.
    static int32_t StepToExposure(int32_t kind, int32_t step, int32_t* value);
    // 1 when the value has a step.
    static int32_t ExposureToStep(int32_t kind, int32_t value, int32_t* step);
};
