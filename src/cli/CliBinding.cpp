/*
 * Prepares a command-line process for the scanner. A static option handler sets the virtual
 * digitizer's environment variable. Bind fills the paths, loads the settings, connects the device
 * and plugs the intake. StartPreview opens the preview graph. The destructor acts only after a
 * successful Bind: it closes the graph, unplugs the intake and releases the camera.
 */
#include "cli/CliBinding.h"

#include "app/ConnectHint.h"
#include "settings/AppPaths.h"
#include "app/Config.h"
#include "app/LenscoreDelegate.h"

#include <wx/filename.h>

#include <cstdlib>

namespace {
const char kOption[] = "--virtual-digitizer";
}

bool CliBinding::TakeVirtualDigitizerOption(std::vector<std::string>& args, std::string& error, int* exitCode)
{
    for (auto it = args.begin(); it != args.end(); ++it) {
        const std::string& arg = *it;
        // rfind at position 0 matches only arguments that start with the option;
        // "--virtual-digitizerX" passes this test but is skipped below because its next character
        // is not '='.
        if (arg.rfind(kOption, 0) != 0)
            continue;
        std::string value = "1";
        if (arg.size() > sizeof(kOption) - 1) {
            if (arg[sizeof(kOption) - 1] != '=')
                continue;
            // sizeof(kOption) counts the terminating zero, so index sizeof-1 is the '=' and
            // substr(sizeof) starts just after it; "--virtual-digitizer=a.json" gives "a.json".
            wxFileName scenario(wxString::FromUTF8(arg.substr(sizeof(kOption))));
            scenario.MakeAbsolute();
            if (!scenario.FileExists()) {
                error = "scenario file not found: " + arg.substr(sizeof(kOption));
                if (exitCode)
                    *exitCode = 1;
                return false;
            }
            value = scenario.GetFullPath().utf8_string();
        }
        // A bare option sets "1". Only the first matching argument is taken, and returning right
        // after erase keeps the invalidated iterator unused.
        setenv("LENSCORE_VIRTUAL_DIGITIZER", value.c_str(), 1);
        args.erase(it);
        return true;
    }
    return true;
}

CliBinding::~CliBinding()
{
    if (!bound)
        return;
    Global::g_camera.CloseGraphAndWait();
    intake.Unplug();
    Global::g_camera.Release();
}

bool CliBinding::Bind(std::string& error)
{
    if (!Global::g_paths.Fill()) {
        error = "the data folder could not be created: " + Global::g_paths.dataDir.utf8_string();
        return false;
    }
    Config::LoadFsSettings();
    Config::LoadUserSettings();
    if (!Global::g_camera.ConnectDevice()) {
        error = "can not connect with the digitizer. " + ConnectHint().utf8_string();
        return false;
    }
    bound = true;
    intake.Plug();
    return true;
}

bool CliBinding::StartPreview(LenscoreEventSink* sink, wxWindow* previewControl)
{
    // The private channel answers only while the graph is open.
    if (!Global::g_camera.StartPreview(sink, previewControl))
        return false;
    intake.PreviewStarted();
    return true;
}
