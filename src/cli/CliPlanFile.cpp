/*
 * Checks a plan path step by step and stops at the first failure, printing a reason and returning
 * 1. The path must become absolute, name a file called plan.ini that is not a folder, and exist.
 * Only then is the plan's folder locked and the plan loaded into Global::g_plan. The lock is a
 * member, acquired here and kept in the object after Open returns.
 */
#include "cli/CliPlanFile.h"

#include "plan/CurrentPlan.h"

#include <wx/filefn.h>
#include <wx/filename.h>

#include <cstdio>

namespace {

bool IsPlanFileName(const wxString& path, std::string& problem)
{
    if (wxFileName(path).GetFullName() != "plan.ini") {
        problem = path.utf8_string() + " is not a plan file: a plan file is named plan.ini";
        return false;
    }
    if (wxDirExists(path)) {
        problem = path.utf8_string() + " is a folder, not a plan file";
        return false;
    }
    return true;
}

}

int CliPlanFile::Open(const std::string& given, const char* command)
{
    wxFileName planPath(wxString::FromUTF8(given));
    // MakeAbsolute resolves the path against the working folder. Both results are checked, so a
    // path that is still relative never goes further.
    if (!planPath.MakeAbsolute() || !planPath.IsAbsolute()) {
        std::fprintf(stderr, "kadrix-cli %s: the working folder cannot be read; give the plan file's full path\n",
                     command);
        return 1;
    }
    const wxString planFile = planPath.GetFullPath();
    std::string notPlan;
    if (!IsPlanFileName(planFile, notPlan)) {
        std::fprintf(stderr, "kadrix-cli %s: %s\n", command, notPlan.c_str());
        return 1;
    }
    // A mistyped path is told as such, before the lock would speak of its folder.
    if (!wxFileExists(planFile)) {
        std::fprintf(stderr, "Load plan failed! (%s) no such file\n", given.c_str());
        return 1;
    }
    wxString problem;
    if (!lock.Acquire(wxFileName(planFile).GetPath(), problem)) {
        std::fprintf(stderr, "kadrix-cli %s: %s\n", command, problem.utf8_string().c_str());
        return 1;
    }
    if (!Global::g_plan.LoadPlanFile(planFile, &problem)) {
        std::fprintf(stderr, "Load plan failed! (%s) %s\n", given.c_str(), problem.utf8_string().c_str());
        return 1;
    }
    return 0;
}
