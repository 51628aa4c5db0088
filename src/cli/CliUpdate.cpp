// kadrix-cli update: the scanner's firmware from an update package, for people who update
// from a terminal. The same check, worker and run as the window; the messages are printed
// as the window shows them, the version before and after, and any refusal or failure ends
// with a non-zero exit.
#include "app/LenscoreDelegate.h"
#include "cli/CliBinding.h"
#include "cli/CliCommand.h"
#include "update/CheckUpdatePackage.h"
#include "update/DelegateUpdateDevice.h"
#include "update/FirmwareVersion.h"
#include "update/IUpdatePrompt.h"
#include "update/UpdateSession.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

namespace {

volatile std::sig_atomic_t interrupted = 0;

void OnInterrupt(int)
{
    interrupted = 1;
}

void Print(const wxString& text)
{
    std::printf("%s\n", text.utf8_string().c_str());
    std::fflush(stdout);
}

// The not-newer question is answered by --yes, or at a terminal; without either it is No.
class TerminalPrompt : public IUpdatePrompt {
public:
    explicit TerminalPrompt(bool yes) : m_yes(yes) {}

    void Tell(const wxString& text, const wxString&) override { Print(text); }
    bool Ask(const wxString& text, const wxString&) override
    {
        Print(text);
        if (m_yes) {
            Print("yes (--yes)");
            return true;
        }
        if (!isatty(STDIN_FILENO)) {
            Print("no (no terminal to ask; --yes installs it anyway)");
            return false;
        }
        std::printf("Update anyway? [y/N] ");
        std::fflush(stdout);
        std::string answer;
        std::getline(std::cin, answer);
        return answer == "y" || answer == "Y" || answer == "yes";
    }

private:
    bool m_yes;
};

// Phases as lines; Ctrl-C aborts like the dialog's abort button.
class TerminalProgress : public IUpdateProgress {
public:
    bool Update(int) override
    {
        if (!m_shown) {
            m_shown = true;
            Print("waiting for the scanner's drive");
        }
        return interrupted == 0;
    }
    void Yield() override {}
    void Close() override {}
    void Reconnecting() override { Print("waiting for the scanner to come back"); }

private:
    bool m_shown = false;
};

struct UpdateArgs {
    std::string package;
    bool yes = false;
};

bool ParseArgs(const std::vector<std::string>& args, UpdateArgs& out, std::string& error)
{
    for (const std::string& arg : args) {
        if (arg == "--yes") {
            out.yes = true;
        } else if (arg.rfind("--", 0) == 0 || !out.package.empty()) {
            error = "unknown argument: " + arg;
            return false;
        } else {
            out.package = arg;
        }
    }
    if (out.package.empty())
        error = "name the update package";
    return error.empty();
}

void PrintFirmware(const char* when, int firmware)
{
    Print(wxString::Format("firmware %s\t%s", when, FirmwareVersion::FromDevice(firmware).Text()));
}

int Update(const UpdateArgs& args)
{
    const wxString package(args.package.c_str(), *wxConvFileName);
    const bool plus = Global::g_camera.IsPlusModel() != 0;
    TerminalPrompt prompt(args.yes);
    FirmwareVersion offered;
    if (!CheckUpdatePackage(package, Global::g_camera.GetFirmwareVersion(), plus, prompt, &offered))
        return 1;
    DelegateUpdateDevice device;
    TerminalProgress progress;
    UpdateSession session(device, progress);
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    const UpdateSession::Outcome outcome = session.Run(args.package, offered);
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    Print(UpdateSession::ResultText(outcome, plus));
    // What the scanner says about itself once back, whatever the result.
    if (outcome.firmwareAfter >= 0)
        PrintFirmware("after", outcome.firmwareAfter);
    return outcome.result == UpdateSession::Result::Succeeded ? 0 : 1;
}

int RunUpdate(const std::vector<std::string>& input)
{
    std::vector<std::string> args = input;
    std::string error;
    UpdateArgs update;
    int code = 2;
    if (!CliBinding::TakeVirtualDigitizerOption(args, error, &code) || !ParseArgs(args, update, error)) {
        std::fprintf(stderr, "kadrix-cli update: %s\n", error.c_str());
        return code;
    }
    CliBinding binding;
    if (!binding.Bind(error)) {
        std::fprintf(stderr, "kadrix-cli update: %s\n", error.c_str());
        return 1;
    }
    if (!binding.StartPreview(nullptr, nullptr)) {
        std::fprintf(stderr, "kadrix-cli update: can not connect with the digitizer\n");
        return 1;
    }
    PrintFirmware("before", Global::g_camera.GetFirmwareVersion());
    return Update(update);
}

const CliCommand command("update", "update PACKAGE [--yes] [--virtual-digitizer[=SCENARIO]]", &RunUpdate);
}  // namespace
