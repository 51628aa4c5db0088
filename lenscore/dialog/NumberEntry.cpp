/*
 * Parses a typed decimal integer against a range in one pass. It trims blanks, takes at most one
 * sign and requires digits only. It then clamps the value to the range and reports whether
 * clamping happened.
 */
#include "NumberEntry.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>

NumberEntry::Result NumberEntry::Parse(const std::string& text, NumberRange range)
{
    const Result refused{Outcome::Refused, 0};
    auto isBlank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    auto first = std::find_if_not(text.begin(), text.end(), isBlank);
    auto last = std::find_if_not(text.rbegin(), text.rend(), isBlank).base();
    // An empty text, or one of blanks only, leaves nothing between the two trims.
    if (first >= last)
        return refused;
    std::string digits(first, last);
    bool negative = false;
    // digits is not empty here; a lone sign leaves it empty, and the next check refuses that.
    if (digits[0] == '+' || digits[0] == '-') {
        negative = digits[0] == '-';
        digits.erase(0, 1);
    }
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return refused;

    // Digits only from here: the one possible failure is a number too large for 64 bits,
    // which lies outside every range and is clamped like any other.
    int64_t magnitude = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    (void)end;
    // A magnitude past 64 bits becomes the largest int64, which negates without overflow and is
    // then clamped.
    if (error == std::errc::result_out_of_range)
        magnitude = std::numeric_limits<int64_t>::max();
    const int64_t value = negative ? -magnitude : magnitude;
    // Example: "  -300 " with range -127..120 clamps to -127 and reports Clamped, while "42" gives
    // Accepted with 42.
    const int64_t clamped = std::clamp<int64_t>(value, range.minimum, range.maximum);
    return Result{clamped == value ? Outcome::Accepted : Outcome::Clamped, static_cast<int32_t>(clamped)};
}
