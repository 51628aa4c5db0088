// A private scratch folder for one test, removed with everything in it (read-only
// folders that a test made included).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

// A file that cannot be opened reads as an empty string.
inline std::string ReadWholeFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline bool FileExists(const std::filesystem::path& file)
{
    return std::filesystem::exists(file);
}

class TempDir {
public:
    TempDir()
    {
        // mkdtemp replaces the Xs with unique characters and creates the folder; on failure m_path
        // stays empty and the destructor removes nothing.
        std::string pattern = (std::filesystem::temp_directory_path() / "kadrix-test-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~TempDir()
    {
        if (m_path.empty())
            return;
        // Errors are swallowed so the destructor never throws; a failed cleanup only leaves the
        // folder behind.
        std::error_code ignored;
        // Owner rights go back on first, because a folder without read or search rights cannot be
        // listed or emptied and remove_all would fail inside it.
        AllowOwner(m_path);
        for (auto it = std::filesystem::recursive_directory_iterator(m_path, ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
            // Each folder gets its rights back when the iterator reaches it, before the next
            // increment descends into it.
            if (it->is_directory(ignored))
                AllowOwner(it->path());
        }
        std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    // The folder as text, for code that takes a string.
    std::string Text() const { return m_path.string(); }
    std::string File(const std::string& name) const { return (m_path / name).string(); }

    void Write(const std::string& name, const std::string& bytes) const
    {
        // Parent folders are created as needed, and an existing file of that name is overwritten.
        std::filesystem::create_directories((m_path / name).parent_path());
        std::ofstream(m_path / name, std::ios::binary) << bytes;
    }
    std::string Read(const std::string& name) const { return ReadWholeFile(m_path / name); }

private:
    static void AllowOwner(const std::filesystem::path& folder)
    {
        std::error_code ignored;
        // The rights are added to the existing ones, not set in their place.
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    }

    std::filesystem::path m_path;
};
