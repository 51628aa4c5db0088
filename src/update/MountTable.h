// The mounted file systems as /proc/self/mountinfo lists them (proc(5)): one line per
// mount, "id parent major:minor root mount-point options [optional...] - type source
// super-options". Spaces, tabs, newlines and backslashes in paths are written as octal
// escapes ("\040" for a space) and decoded here.
#pragma once

#include <string>
#include <vector>

class MountTable {
public:
    struct Entry {
        std::string device;      // "major:minor"
        std::string root;        // the folder of the file system mounted there ("/" for all of it)
        std::string mountPoint;
        std::string type;
        std::string source;
    };

    // Lines that do not parse are skipped.
    static std::vector<Entry> Parse(const std::string& text);
    // False when the file cannot be read.
    static bool Read(const std::string& path, std::vector<Entry>& entries);
    static std::string Unescape(const std::string& field);
};
