// A private folder for one test, removed with everything in it afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

// The folder is made in the system temp directory and deleted with everything in it when the
// object is destroyed.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kadrix-engine-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in the buffer with a unique name and creates the folder. If
        // it fails, m_path stays empty.
        if (mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~TempDir()
    {
        std::error_code ec;
        // The error_code overload of remove_all keeps the destructor from throwing.
        std::filesystem::remove_all(m_path, ec);
    }
    // Copying is disabled, so only one object can remove the folder.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::string File(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};
