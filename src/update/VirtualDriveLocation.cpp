/*
 * Finds the folder holding the virtual digitizer's simulated mount table and sysfs tree, all from
 * environment variables: empty when the virtual digitizer is off, else a folder named in a
 * scenario file or a default folder.
 */
#include "update/VirtualDriveLocation.h"

#include <wx/fileconf.h>
#include <wx/wfstream.h>

#include <cstdlib>

namespace {

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string ScenarioDriveFolder(const std::string& scenario)
{
    wxFFileInputStream file(wxString::FromUTF8(scenario));
    if (!file.IsOk())
        return {};
    wxFileConfig ini(file);
    ini.SetExpandEnvVars(false);
    // Surrounding whitespace is trimmed from both ends; a missing key gives an empty string, which
    // makes the caller use the default.
    return ini.Read("/drive/folder", wxString()).Trim().Trim(false).utf8_string();
}

}  // namespace

std::string VirtualDriveLocation::DefaultBaseFolder()
{
    // An explicit folder wins, then the runtime folder, then the home cache, with "." standing in
    // for an empty HOME.
    if (const std::string folder = Environment("LENSCORE_VIRTUAL_DRIVE_DIR"); !folder.empty())
        return folder;
    if (const std::string runtime = Environment("XDG_RUNTIME_DIR"); !runtime.empty())
        return runtime + "/kadrix-virtual-drive";
    const std::string home = Environment("HOME");
    return (home.empty() ? std::string(".") : home) + "/.cache/kadrix-virtual-drive";
}

std::string VirtualDriveLocation::BaseFolder()
{
    const std::string setting = Environment("LENSCORE_VIRTUAL_DIGITIZER");
    // Unset, empty or "0" means off; the empty result makes the caller add no virtual drive.
    if (setting.empty() || setting == "0")
        return {};
    // Any value other than "1" is taken as the path of a scenario file; when it names no folder,
    // the default is used.
    if (setting != "1") {
        if (const std::string folder = ScenarioDriveFolder(setting); !folder.empty())
            return folder;
    }
    return DefaultBaseFolder();
}
