// What a number typed into one of the service dialog's edits means: a decimal integer,
// taken as it is inside the edit's range, clamped to the range when it lies outside,
// refused when it is no number at all. Nothing that is refused is ever sent.
#pragma once

#include <cstdint>
#include <string>

struct NumberRange {
    int32_t minimum;
    int32_t maximum;
};

class NumberEntry {
public:
    enum class Outcome { Accepted, Clamped, Refused };
    struct Result {
        Outcome outcome;
        int32_t value;  // 0 when refused
    };

    // Optional blanks around an optional sign and at least one decimal digit; anything
    // else (letters, a decimal point, "0x", an empty text) is refused.
    static Result Parse(const std::string& text, NumberRange range);
};
