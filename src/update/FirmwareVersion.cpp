#include "update/FirmwareVersion.h"

namespace {

// The decimal number at the start of text; false when it does not start with a digit.
// Saturates instead of overflowing on absurdly long digit runs.
bool LeadingNumber(const wxString& text, int& value)
{
    value = 0;
    size_t digits = 0;
    for (wxUniChar c : text) {
        if (c < '0' || c > '9')
            break;
        if (value < 100000000)
            value = value * 10 + static_cast<int>(c.GetValue() - '0');
        ++digits;
    }
    return digits > 0;
}

}  // namespace

FirmwareVersion FirmwareVersion::FromDevice(int value)
{
    return FirmwareVersion((value >> 12) & 0xFFF, value & 0xFFF);
}

wxString FirmwareVersion::WithoutPrefix(const wxString& text)
{
    return text.StartsWith("V") ? text.Mid(1) : text;
}

bool FirmwareVersion::FromPackageText(const wxString& text, FirmwareVersion& version)
{
    const int point = text.Find('.');
    if (point == wxNOT_FOUND)
        return false;
    int major = 0;
    int minor = 0;
    if (!LeadingNumber(text.Left(point), major) || !LeadingNumber(text.Mid(point + 1), minor))
        return false;
    version = FirmwareVersion(major, minor);
    return true;
}

float FirmwareVersion::Value() const
{
    return static_cast<float>(m_major) + static_cast<float>(m_minor) / 1000.0f;
}

wxString FirmwareVersion::Text() const
{
    return wxString::Format("%d.%.03d", m_major, m_minor);
}
