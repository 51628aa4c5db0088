/*
 * Makes a uniquely named folder under the system temporary directory with mkdtemp, and removes it
 * with everything inside on destruction. If mkdtemp fails, the path stays empty and nothing is
 * removed.
 */
#include "TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

TempFolder::TempFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "kadrix-movie-XXXXXX").string();
    if (mkdtemp(pattern.data()))
        m_path = pattern;
}

TempFolder::~TempFolder()
{
    if (m_path.empty())
        return;
    std::error_code error;
    // Owner permissions are added back to the folder itself first so removal can proceed, and
    // errors are swallowed through error_code.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, error);
    std::filesystem::remove_all(m_path, error);
}
