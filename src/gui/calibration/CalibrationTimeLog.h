// The calibration's timing log: one line per step ("step0" ... "step5") and one
// "total time" line, each the label, a full-width colon in the Big5 code page, a blank
// and the milliseconds. For diagnostics only: a line that cannot be written is dropped.
#pragma once

#include <string>

#include <wx/string.h>

class CalibrationTimeLog {
public:
    static constexpr const char* kFirstLabel = "step0";
    static constexpr const char* kTotalLabel = "total time";

    explicit CalibrationTimeLog(const wxString& path) : path(path) {}

    // The first step's line starts the file anew; every other line is appended.
    bool Write(const std::string& label, long long milliseconds) const;
    static std::string Line(const std::string& label, long long milliseconds);
    static std::string StepLabel(int step) { return "step" + std::to_string(step); }

private:
    wxString path;
};
