// Runs build/kadrix-cli as a child process with its own data folder, reading its output
// line by line, for the headless end-to-end captures.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

class CliProcess {
public:
    // configHome becomes XDG_CONFIG_HOME of the child.
    CliProcess(const std::vector<std::string>& args, const std::string& configHome);
    ~CliProcess();
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    bool Started() const { return pid > 0; }
    // The next line of standard output (without its newline); false at the end or timeout.
    bool ReadLine(std::string& line, std::chrono::seconds timeout);
    // Reads until a line starting with prefix; false when none came in time.
    bool WaitForLine(const std::string& prefix, std::chrono::seconds timeout);
    // Reads the rest of the output and waits for the exit; the exit code, -1 on a signal
    // or when the child did not end in time (it is then killed).
    int Finish(std::chrono::seconds timeout);
    void Kill();

    const std::vector<std::string>& Lines() const { return lines; }
    // The value of the last "key<TAB>value" line.
    std::string Value(const std::string& key) const;

private:
    pid_t pid = -1;
    int out = -1;
    std::string pending;
    std::vector<std::string> lines;
};
