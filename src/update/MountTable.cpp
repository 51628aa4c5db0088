/*
 * Reads the mount table into entries, one line at a time. Each line is split on whitespace into
 * six fixed fields, then optional fields up to the lone separator, then type and source. A line is
 * dropped if it is short of fields, lacks the separator, or has a device field that is not two
 * decimal numbers. Root, mount point and source have their three-digit octal escapes decoded,
 * while device and type are kept as written.
 */
#include "update/MountTable.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace {

bool IsOctal(char c)
{
    return c >= '0' && c <= '7';
}

// "major:minor", both decimal: the only form that may be joined to a sysfs path.
bool IsDeviceNumber(const std::string& field)
{
    const size_t colon = field.find(':');
    auto digits = [](const std::string& part) {
        return !part.empty() && part.find_first_not_of("0123456789") == std::string::npos;
    };
    // Both sides must be non-empty and all digits: "8:1" passes, but "8:" or "8:x" does not.
    return colon != std::string::npos && digits(field.substr(0, colon)) && digits(field.substr(colon + 1));
}

bool ParseLine(const std::string& line, MountTable::Entry& entry)
{
    std::istringstream fields(line);
    std::string id, parent, device, root, mountPoint, options, field;
    if (!(fields >> id >> parent >> device >> root >> mountPoint >> options))
        return false;
    // Optional fields run up to the lone "-".
    while (fields >> field && field != "-") {
    }
    std::string type, source;
    // If the line ends before a lone "-", field is not "-" and the line is refused.
    if (field != "-" || !(fields >> type >> source))
        return false;
    if (!IsDeviceNumber(device))
        return false;
    entry = {device, MountTable::Unescape(root), MountTable::Unescape(mountPoint), type, MountTable::Unescape(source)};
    return true;
}

}  // namespace

std::string MountTable::Unescape(const std::string& field)
{
    std::string out;
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        // Only a backslash followed by three octal digits is decoded. For example, "a\040b" gives
        // "a b", while any other backslash is copied as it is.
        if (field[i] == '\\' && i + 3 < field.size() && IsOctal(field[i + 1]) && IsOctal(field[i + 2]) &&
            IsOctal(field[i + 3])) {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

std::vector<MountTable::Entry> MountTable::Parse(const std::string& text)
{
    std::vector<Entry> entries;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        Entry entry;
        if (ParseLine(line, entry))
            entries.push_back(entry);
    }
    return entries;
}

bool MountTable::Read(const std::string& path, std::vector<Entry>& entries)
{
    std::ifstream file(path);
    if (!file)
        return false;
    // The whole file is read into one string and parsed like any other text.
    entries = Parse(std::string(std::istreambuf_iterator<char>(file), {}));
    return true;
}
