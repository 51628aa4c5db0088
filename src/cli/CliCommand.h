// A subcommand of kadrix-cli. Each command's source defines one static CliCommand, which
// registers itself; the command's work lives in the program's own classes.
#pragma once

#include <string>
#include <vector>

class CliCommand {
public:
    // Returns the process exit code. args excludes the program and command names.
    using Runner = int (*)(const std::vector<std::string>& args);

    CliCommand(const char* name, const char* usage, Runner run);

    static const CliCommand* Find(const std::string& name);
    static std::string Usage();

    const char* name;
    const char* usage;
    Runner run;
};
