// What every device command of kadrix-cli does first, as the program does at start-up:
// paths, settings, the virtual digitizer switch, binding the scanner through the
// controller delegate and plugging the frame intake and the frame search into it.
#pragma once

#include "app/IntakeBinding.h"

class LenscoreEventSink;
class wxWindow;

#include <string>
#include <vector>

class CliBinding {
public:
    // Takes "--virtual-digitizer[=SCENARIO]" out of args; false when the scenario file
    // does not exist (a failure, exit code 1, not a usage error; exitCode receives it).
    // Sets LENSCORE_VIRTUAL_DIGITIZER before the library is loaded.
    static bool TakeVirtualDigitizerOption(std::vector<std::string>& args, std::string& error,
                                           int* exitCode = nullptr);

    ~CliBinding();  // unplugs the hooks, closes the graph, releases the library

    // Fills the paths, loads the settings, loads the library and finds the scanner.
    bool Bind(std::string& error);

    // Builds the graph in preview mode and reads what the scanner says about itself.
    bool StartPreview(LenscoreEventSink* sink, wxWindow* previewControl);

    ProgramCaptureServices& Services() { return intake.Services(); }

private:
    IntakeBinding intake;
    bool bound = false;
};
