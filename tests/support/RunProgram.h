// Runs a program as a child process and collects what it prints, for tests that drive the
// command-line front or read files back with outside tools.
#pragma once

#include <string>
#include <vector>

struct ProgramResult {
    int exitCode = -1;  // -1 when it could not start or ended on a signal
    std::string out;
    std::string err;
};

// Runs argv[0] from the search path with the arguments as given (no shell), standard
// input closed.
ProgramResult RunProgram(const std::vector<std::string>& argv);
