/*
 * Starts kadrix-cli from the build folder as a child whose standard output goes into a pipe, with
 * the inherited environment minus two variables and a chosen XDG_CONFIG_HOME. ReadLine gathers
 * pipe bytes in pending, hands out whole lines and records each in lines, which Value searches
 * later. WaitForLine and Finish are built on ReadLine. Finish drains the pipe before waiting for
 * the exit, and Kill or the destructor end the child with SIGKILL and reap it.
 */
#include "CliProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

namespace {

// The child's environment, made before the fork: a forked child of a threaded test may
// only call async-signal-safe functions, which setenv is not.
std::vector<std::string> ChildEnvironment(const std::string& configHome)
{
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        // Existing copies are dropped so the XDG_CONFIG_HOME added below is the only one and the
        // child never inherits LENSCORE_VIRTUAL_DIGITIZER.
        if (text.rfind("XDG_CONFIG_HOME=", 0) != 0 && text.rfind("LENSCORE_VIRTUAL_DIGITIZER=", 0) != 0)
            env.push_back(text);
    }
    env.push_back("XDG_CONFIG_HOME=" + configHome);
    return env;
}

// execve needs a null-terminated array; the pointers point into texts, which must outlive the
// call.
std::vector<char*> Pointers(const std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (const std::string& text : texts)
        pointers.push_back(const_cast<char*>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

CliProcess::CliProcess(const std::vector<std::string>& args, const std::string& configHome)
{
    int pipeFds[2];
    // Without a pipe pid stays -1, so Started reports false.
    if (pipe(pipeFds) != 0)
        return;
    std::vector<std::string> argTexts{std::string(KADRIX_BUILD_DIR) + "/kadrix-cli"};
    argTexts.insert(argTexts.end(), args.begin(), args.end());
    const std::vector<std::string> envTexts = ChildEnvironment(configHome);
    const std::vector<char*> argv = Pointers(argTexts);
    const std::vector<char*> envp = Pointers(envTexts);
    pid = fork();
    // In the child only fd 1 keeps the write end once both pipe descriptors are closed.
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        execve(argv[0], argv.data(), envp.data());
        // Reached only when execve fails; _exit skips the parent's exit handlers and stream
        // flushes.
        _exit(127);
    }
    // Closing the parent's write end lets read return end of file once the child exits.
    close(pipeFds[1]);
    out = pipeFds[0];
}

CliProcess::~CliProcess()
{
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (out >= 0)
        close(out);
}

bool CliProcess::ReadLine(std::string& line, std::chrono::seconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // A line already buffered is served without touching the pipe.
        const size_t end = pending.find('\n');
        if (end != std::string::npos) {
            line = pending.substr(0, end);
            pending.erase(0, end + 1);
            lines.push_back(line);
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (out < 0 || left.count() <= 0)
            return false;
        pollfd fd{out, POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(left.count())) <= 0)
            return false;
        char buffer[4096];
        const ssize_t n = read(out, buffer, sizeof(buffer));
        // End of file or a read error: a last line without a newline gets one so the next pass
        // returns it.
        if (n <= 0) {
            close(out);
            out = -1;
            if (pending.empty())
                return false;
            pending += '\n';
            continue;
        }
        pending.append(buffer, static_cast<size_t>(n));
    }
}

bool CliProcess::WaitForLine(const std::string& prefix, std::chrono::seconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string line;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::seconds>(deadline - std::chrono::steady_clock::now());
        // At least one second per read: duration_cast truncates, so 0.7 s left would become zero
        // and fail at once.
        if (!ReadLine(line, std::max(left, std::chrono::seconds(1))))
            return false;
        if (line.rfind(prefix, 0) == 0)
            return true;
    }
    return false;
}

int CliProcess::Finish(std::chrono::seconds timeout)
{
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // ReadLine's result is ignored; this only drains output so the child cannot block on a full
    // pipe.
    while (out >= 0 && std::chrono::steady_clock::now() < deadline)
        ReadLine(line, std::chrono::seconds(1));
    int status = 0;
    while (pid > 0 && waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            Kill();
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Reaped, so the destructor will not signal a reused id.
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void CliProcess::Kill()
{
    if (pid <= 0)
        return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

std::string CliProcess::Value(const std::string& key) const
{
    std::string value;
    for (const std::string& line : lines) {
        // The tab must follow the key, so "size" does not match a "sizes<TAB>" line; later lines
        // overwrite earlier ones.
        if (line.rfind(key + "\t", 0) == 0)
            value = line.substr(key.size() + 1);
    }
    return value;
}
