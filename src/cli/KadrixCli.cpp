// kadrix-cli: the program's engine without windows, for scripts, archives and tests.
#include "app/CommandLine.h"
#include "cli/CliCommand.h"

#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    // --version is answered before the toolkit is initialised, and only when it is the sole
    // argument.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("kadrix-cli %s\n", CommandLine::Version().c_str());
        return 0;
    }
    wxInitializer initializer(argc, argv);
    if (!initializer.IsOk()) {
        std::fprintf(stderr, "kadrix-cli: the toolkit could not be initialised\n");
        return 1;
    }
    wxInitAllImageHandlers();
    wxLog::SetLogLevel(wxLOG_Info);
    wxLog::SetActiveTarget(new wxLogStderr);

    // The first argument names the command; no argument or an unknown name prints the usage and
    // exits with 2.
    const CliCommand* command = argc > 1 ? CliCommand::Find(argv[1]) : nullptr;
    if (!command) {
        std::fputs(CliCommand::Usage().c_str(), stderr);
        return 2;
    }
    // The arguments after the command name go to the command, whose return value becomes the exit
    // code.
    std::vector<std::string> args(argv + 2, argv + argc);
    return command->run(args);
}
