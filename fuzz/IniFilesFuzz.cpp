// The INI readers on any text: the first byte chooses "plan.ini", "fs.ini", "config.ini"
// or a virtual digitizer scenario, the rest is the file.
#include "FuzzInput.h"

#include "Scenario.h"
#include "app/Config.h"
#include "plan/CurrentPlan.h"
#include "settings/AppPaths.h"
#include "settings/Settings.h"

#include <sys/stat.h>

namespace {
// Writes the input as plan.ini in a reel folder and loads it. Any plan the loader accepts must
// have a name CheckPlanName allows, no negative counter and a frame rate of 0 or 1; otherwise the
// run aborts so the fuzzer reports it.
void ReadPlan(const uint8_t* data, size_t size)
{
    const std::string folder = FuzzInput::Folder() + "/reel";
    ::mkdir(folder.c_str(), 0777);
    const std::string path = FuzzInput::WriteFile("reel/plan.ini", data, size);
    CurrentPlan plan;
    wxString problem;
    if (plan.LoadPlanFile(wxString::FromUTF8(path), &problem)) {
        wxString why;
        if (!CurrentPlan::CheckPlanName(plan.PlanName(), why) || plan.FrameCounter() < 0 || plan.DirCounter() < 0 ||
            (plan.FrameRate() != 0 && plan.FrameRate() != 1))
            std::abort();
    }
    // The global paths are shared by every input in this process, so the plan file path is cleared
    // before the next input.
    Global::g_paths.planFile.clear();
}

void ReadSettings(bool fsIni, const uint8_t* data, size_t size)
{
    // Settings and paths go back to their defaults for each input, so nothing read from an earlier
    // input carries over.
    Global::g_settings = Settings{};
    Global::g_paths = AppPaths{};
    const std::string program = FuzzInput::Folder() + "/program";
    const std::string config = FuzzInput::Folder() + "/config";
    ::mkdir(program.c_str(), 0777);
    if (!Global::g_paths.Fill(wxString::FromUTF8(program), wxString::FromUTF8(config)))
        std::abort();
    if (fsIni) {
        FuzzInput::WriteFile("program/fs.ini", data, size);
        Config::LoadFsSettings();
    } else {
        ::mkdir((config + "/ZUN").c_str(), 0777);
        ::mkdir((config + "/ZUN/Kadrix").c_str(), 0777);
        // WriteFile aborts if it cannot open the file, so the folders above must exist first.
        FuzzInput::WriteFile("config/ZUN/Kadrix/config.ini", data, size);
        Config::LoadUserSettings();
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput::Quiet();
    if (size == 0)
        return 0;
    const uint8_t* text = data + 1;
    const size_t length = size - 1;
    // The first byte picks the reader modulo 4, so a first byte of 6 gives 2 and config.ini; a
    // single-byte input hands its reader empty text.
    switch (data[0] % 4) {
    case 0:
        ReadPlan(text, length);
        break;
    case 1:
        ReadSettings(true, text, length);
        break;
    case 2:
        ReadSettings(false, text, length);
        break;
    default:
        Scenario::Parse(std::string(reinterpret_cast<const char*>(text), length));
        break;
    }
    return 0;
}
