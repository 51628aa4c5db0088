/*
 * Turns one text key and value into a field of ReelSettings. Each number is checked against its
 * range before it is stored, so a rejected value changes nothing.
 */
#include "ReelSettings.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// from_chars must consume the whole text, so "1.5x" or " 2" fail. NaN and infinity are refused and
// both bounds are inclusive. out is written only on success.
bool ParseNumber(const std::string& text, double low, double high, double* out)
{
    double value = 0;
    const char* end = text.data() + text.size();
    auto [next, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || next != end || !std::isfinite(value) || value < low || value > high)
        return false;
    *out = value;
    return true;
}

// An unsigned parse: a leading minus or a value above 2^64-1 makes from_chars fail.
bool ParseSeed(const std::string& text, uint64_t* out)
{
    uint64_t value = 0;
    const char* end = text.data() + text.size();
    auto [next, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || next != end)
        return false;
    *out = value;
    return true;
}

}  // namespace

bool ReelSettings::Apply(const std::string& key, const std::string& value)
{
    if (key == "content") {
        if (value.empty())
            return false;
        content = value;
        return true;
    }
    if (key == "seed")
        return ParseSeed(value, &seed);
    if (key == "weave")
        return ParseNumber(value, 0, 64, &weave);
    if (key == "flicker")
        return ParseNumber(value, 0, 90, &flicker);
    if (key == "fade")
        return ParseNumber(value, 0, 1, &fade);
    if (key == "dust")
        return ParseNumber(value, 0, 200, &dust);
    if (key == "scratch") {
        double on = 0;
        // The value is read as a number, so "1" and "1.0" both mean on; any value other than 0 or
        // 1 is refused.
        if (!ParseNumber(value, 0, 1, &on) || (on != 0 && on != 1))
            return false;
        scratch = on == 1;
        return true;
    }
    // Any text is accepted here, including empty.
    if (key == "file") {
        truthFile = value;
        return true;
    }
    return false;
}
