// Opens the plan a combine or a restore works on: the path made absolute ("plan.ini" from
// inside the plan folder names that folder's plan), only a file named plan.ini taken (it is
// written back afterwards, so any other file given by mistake stays as it is), the plan
// locked for the whole run and then loaded into the current plan.
#pragma once

#include "plan/PlanLock.h"

#include <string>

class CliPlanFile {
public:
    // 0 when the plan is locked and loaded; otherwise the exit code, the reason printed
    // under the command's name.
    int Open(const std::string& given, const char* command);

private:
    PlanLock lock;  // no capture adds frames while the run works on them
};
