/*
 * Keeps the subcommands in one list: each constructor appends itself, Find returns the first entry
 * with a matching name, and Usage prints every usage line.
 */
#include "cli/CliCommand.h"

namespace {
std::vector<const CliCommand*>& Registry()
{
    // The list is built on the first call, so it exists before any static CliCommand registers,
    // whatever order the files are initialised in.
    static std::vector<const CliCommand*> commands;
    return commands;
}
}

CliCommand::CliCommand(const char* name, const char* usage, Runner run) : name(name), usage(usage), run(run)
{
    Registry().push_back(this);
}

const CliCommand* CliCommand::Find(const std::string& name)
{
    for (const CliCommand* command : Registry()) {
        if (name == command->name)
            return command;
    }
    return nullptr;
}

std::string CliCommand::Usage()
{
    std::string text = "usage:\n";
    for (const CliCommand* command : Registry())
        text += std::string("  kadrix-cli ") + command->usage + "\n";
    return text + "  kadrix-cli --version\n";
}
