// Points the library log at a private file for one test and reads it back.
#pragma once

#include "LenscoreLog.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Decodes a log file: checks the BOM and splits the UTF-16LE body at CR LF.
inline std::vector<std::u16string> ReadLogLines(const std::filesystem::path& file)
{
    std::vector<uint8_t> bytes = ReadFileBytes(file);
    if (bytes.empty())
        return {};
    EXPECT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xFE);
    EXPECT_EQ(bytes.size() % 2, 0u);
    std::vector<std::u16string> lines;
    std::u16string line;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        line += static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
        if (line.size() >= 2 && line[line.size() - 2] == u'\r' && line.back() == u'\n') {
            lines.push_back(line.substr(0, line.size() - 2));
            line.clear();
        }
    }
    EXPECT_TRUE(line.empty()) << "trailing bytes without CR LF";
    return lines;
}

class LibraryLogCapture {
public:
    LibraryLogCapture() : previous_(LogFilePath()), file_(dir_.File("Lenscore.log"))
    {
        SetLogFilePath(file_.wstring().c_str());
    }
    ~LibraryLogCapture() { SetLogFilePath(previous_.c_str()); }

    const std::filesystem::path& File() const { return file_; }
    const TempDir& Dir() const { return dir_; }

    // The lines as narrow text (the library's messages are ASCII).
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> out;
        for (const std::u16string& line : ReadLogLines(file_))
            out.emplace_back(line.begin(), line.end());
        return out;
    }
    void Clear() const { std::filesystem::remove(file_); }

private:
    TempDir dir_;
    std::wstring previous_;
    std::filesystem::path file_;
};
