// Lines of the error log: the logging facility's "HH:MM:SS: " time stamp, then the message.
// Matched by hand: GCC's std::regex trips -Wmaybe-uninitialized in sanitizer builds.
#pragma once

#include <cctype>
#include <optional>
#include <string>
#include <string_view>

// The message after the stamp, or nothing when the line does not start with one.
inline std::optional<std::string> StampedMessage(std::string_view line)
{
    constexpr std::string_view shape = "00:00:00: ";
    if (line.size() < shape.size())
        return std::nullopt;
    for (size_t i = 0; i < shape.size(); ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(line[i])) != 0;
        if (shape[i] == '0' ? !digit : line[i] != shape[i])
            return std::nullopt;
    }
    return std::string(line.substr(shape.size()));
}
