/*
 * Formats timing lines and writes them to one file: the first step's line truncates it, later
 * lines are appended, and an empty path writes nothing.
 */
#include "gui/calibration/CalibrationTimeLog.h"

#include <fstream>

std::string CalibrationTimeLog::Line(const std::string& label, long long milliseconds)
{
    return label + "\xA1\x47 " + std::to_string(milliseconds) + "\n";
}

bool CalibrationTimeLog::Write(const std::string& label, long long milliseconds) const
{
    if (path.empty())
        return false;
    const auto mode = label == kFirstLabel ? std::ios::out | std::ios::trunc : std::ios::out | std::ios::app;
    std::ofstream out(path.fn_str().data(), mode);
    out << Line(label, milliseconds);
    return static_cast<bool>(out.flush());
}
