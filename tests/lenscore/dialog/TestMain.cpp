// The display-free tests run anywhere; the window tests need an X display and start the
// toolkit once for the whole process (without running its main loop: the tests pump it).
#include "GuiSession.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

#include <cstdlib>

namespace {
bool g_gui = false;
}

bool GuiSession::Available() { return g_gui; }

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (std::getenv("DISPLAY") != nullptr) {
        wxApp::SetInstance(new wxApp);
        int toolkitArgc = 1;
        char* toolkitArgv[] = {argv[0], nullptr};
        g_gui = wxEntryStart(toolkitArgc, toolkitArgv);
    }
    const int result = RUN_ALL_TESTS();
    if (g_gui)
        wxEntryCleanup();
    return result;
}
