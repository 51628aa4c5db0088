// Small ustar archives for tests of update packages: regular entries with any name (also
// ones a careless extractor would place outside its folder), written byte for byte.
#pragma once

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

struct TarEntry {
    std::string name;  // at most 99 bytes
    std::string content;
};

inline std::string TarArchive(const std::vector<TarEntry>& entries)
{
    std::string archive;
    for (const TarEntry& entry : entries) {
        char header[512] = {};
        std::snprintf(header, 100, "%s", entry.name.c_str());
        std::snprintf(header + 100, 8, "%07o", 0644);
        std::snprintf(header + 108, 8, "%07o", 0);
        std::snprintf(header + 116, 8, "%07o", 0);
        std::snprintf(header + 124, 12, "%011o", static_cast<unsigned>(entry.content.size()));
        std::snprintf(header + 136, 12, "%011o", 0);
        header[156] = '0';
        std::memcpy(header + 257, "ustar", 6);
        std::memcpy(header + 263, "00", 2);
        std::memset(header + 148, ' ', 8);
        unsigned sum = 0;
        for (unsigned char c : header)
            sum += c;
        std::snprintf(header + 148, 8, "%06o", sum);
        archive.append(header, sizeof header);
        archive += entry.content;
        archive.append((512 - entry.content.size() % 512) % 512, '\0');
    }
    archive.append(1024, '\0');
    return archive;
}

inline void WriteTar(const std::filesystem::path& path, const std::vector<TarEntry>& entries)
{
    std::ofstream(path, std::ios::binary) << TarArchive(entries);
}

// A package as the scanner's maker ships it: the version entry in a folder, firmware beside it.
inline std::vector<TarEntry> UpdatePackageEntries(const std::string& version, const std::string& model = "KADRIX")
{
    return {{"firmware/KX.ver", "MODELNAME=" + model + "\nVERSION=" + version + "\n"},
            {"firmware/image.bin", std::string(3000, '\x5a')}};
}
