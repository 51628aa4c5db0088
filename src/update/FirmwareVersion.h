// A firmware version as the scanner reports it (major in bits 12-23, minor in bits 0-11)
// or as an update package names it ("2.010", "V2.010"). Versions compare as the
// single-precision value major + minor / 1000, so the package text 2.1 means 2.001.
#pragma once

#include <wx/string.h>

class FirmwareVersion {
public:
    FirmwareVersion() = default;  // 0.000
    static FirmwareVersion FromDevice(int value);
    // A package's text (its "V" already dropped) split at its first point, each side read
    // from its leading digits. False when either side has no digit: a text such as "3"
    // or "" names no version and is refused.
    static bool FromPackageText(const wxString& text, FirmwareVersion& version);
    // The text without one leading "V".
    static wxString WithoutPrefix(const wxString& text);

    float Value() const;
    wxString Text() const;  // "%d.%.03d"
    int Major() const { return m_major; }
    int Minor() const { return m_minor; }
    bool operator==(const FirmwareVersion& other) const = default;

private:
    FirmwareVersion(int major, int minor) : m_major(major), m_minor(minor) {}

    int m_major = 0;
    int m_minor = 0;
};
