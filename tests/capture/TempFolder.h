// A private temporary folder for one test, removed with everything in it.
#pragma once

#include <wx/string.h>

#include <string>

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path; }
    wxString Wx() const { return wxString::FromUTF8(path); }
    std::string File(const std::string& name) const { return path + "/" + name; }

private:
    std::string path;
};

std::string ReadWholeFile(const std::string& path);
bool FileExists(const std::string& path);
