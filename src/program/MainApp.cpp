#include "program/MainApp.h"

#include "app/ConnectHint.h"
#include "settings/AppPaths.h"
#include "app/CaptureSession.h"
#include "app/Config.h"
#include "app/CrashReporter.h"
#include "app/LenscoreDelegate.h"
#include "gui/main/MainDialog.h"
#include "gui/common/StallTrace.h"
#include "app/UnattendedDialogs.h"
#include "capture/FrameIntake.h"
#include "gui/common/BusyWait.h"

#include <wx/filename.h>
#include <wx/image.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/snglinst.h>
#include <wx/utils.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

MainApp::MainApp(const CommandLine& options) : m_options(options) {}

MainApp::~MainApp()
{
    // OnExit is not called when start-up ends early (another instance, no locale).
    delete m_checker;
}

bool MainApp::OnInit()
{
    // Records made before "error.log" is open are held and written into it first.
    m_errorLog.Hold();
    BusyWait::WatchDialogs();
    if (m_options.exitAfterMs >= 0) {
        m_unattended = std::make_unique<UnattendedDialogs>();
        m_unattended->Register();
    }

    m_checker = new wxSingleInstanceChecker;
    if (!wxApp::OnInit())
        return false;
    // The lock file is made on first use: the application name and the user, in the home folder.
    if (m_checker->IsAnotherRunning())
        return false;

    wxInitAllImageHandlers();
    Global::g_paths.Fill();
    Config::LoadFsSettings();
    Config::LoadUserSettings();

    m_locale = std::make_unique<wxLocale>();
    if (!Config::SetLanguage(m_locale.get()))
        return false;

    m_keepAwake.Acquire();
    if (!m_errorLog.Open(Global::g_paths.errorLogPath))
        wxLogStatus("Cannot write \"%s\"; the log goes to standard error.", Global::g_paths.errorLogPath);

    // The frame intake receives every frame, keeps the lost-still watch and the newest
    // status block for the main window's once-a-second reading; the search reads the scanner.
    m_intake.Plug();
    Global::g_intake.display.ScaleOnArrival(true);
    if (!m_options.freeSpaceFile.empty()) {
        const std::string file = m_options.freeSpaceFile;
        CaptureSession::SetFreeSpaceQuery([file](const wxString&) {
            double free = -1.0;
            std::ifstream(file) >> free;
            return free;
        });
    }
    if (!Global::g_camera.ConnectDevice())
        return FailToConnect();

    StallTrace::Install();
    StallTrace::Begin("start-up: the window shown");
    auto* dialog = new MainDialog(nullptr);
    if (m_options.checkLayout)
        dialog->CheckLayoutOfEachPage();
    SetTopWindow(dialog);
    dialog->WhenConnected([this] {
        m_intake.Services().Refresh();
        if (m_options.serviceDialog)
            CallAfter([this] { OpenServiceDialog(); });  // over the shown main window
        else
            StartExitTimer();
    });
    dialog->Show();
    return true;
}

// Modal; without an open graph the library shows nothing and this returns at once. An
// unattended run lets the service dialog through and counts its time from its closing.
void MainApp::OpenServiceDialog()
{
    if (m_unattended)
        m_unattended->ShowNext(true);
    Global::g_camera.ShowServiceDialog();
    if (m_unattended)
        m_unattended->ShowNext(false);
    StartExitTimer();
}

bool MainApp::FailToConnect()
{
    wxMessageBox(Global::AppTitle + _(" can not connect with the digitizer!") + "\n\n" + ConnectHint(), Global::AppTitle,
                 wxOK | wxICON_EXCLAMATION);
    delete m_checker;
    m_checker = nullptr;
    return false;
}

void MainApp::StartExitTimer()
{
    if (m_options.exitAfterMs < 0)
        return;
    m_exitTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        if (wxWindow* window = GetTopWindow())
            window->Close(true);
    });
    m_exitTimer.StartOnce(m_options.exitAfterMs);
}

int MainApp::OnRun()
{
    const std::string appName(Global::AppTitle.utf8_str());
    const std::string reports(wxFileName(Global::g_paths.dataDir, "crashes").GetFullPath().utf8_str());
    CrashReporter::InstallInfo info;
    info.appName = appName.c_str();
    info.email = "";
    info.url = "";
    info.reportRoot = reports.c_str();
    info.flags = CrashReporter::kAllHandlers;
    if (CrashReporter::Install(info) != 0) {
        char text[256];
        CrashReporter::GetLastErrorText(text, sizeof text);
        wxMessageBox(wxString::FromUTF8(text), "crInstall error", wxOK | wxCENTRE);
        return 1;
    }
    CrashReporter::AddScreenshot(CrashReporter::kScreenshotJpeg, 95);
    const std::string errorLog(Global::g_paths.errorLogPath.utf8_str());
    CrashReporter::AddFile(errorLog.c_str(), "error.log", "log");

    const int result = wxApp::OnRun();
    CrashReporter::Uninstall();
    return result != 0 ? 1 : 0;
}

int MainApp::OnExit()
{
    delete m_checker;
    m_checker = nullptr;
    return 0;
}

void MainApp::CleanUp()
{
    m_keepAwake.Release();
    m_errorLog.Close();
    m_exitTimer.Stop();
    m_intake.Unplug();
    m_unattended.reset();
    wxApp::CleanUp();
}

int main(int argc, char** argv)
{
    CommandLine options;
    std::string error;
    if (!options.Parse(std::vector<std::string>(argv + 1, argv + argc), error)) {
        std::fprintf(stderr, "kadrix: %s\n%s", error.c_str(), CommandLine::Usage("kadrix").c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(CommandLine::Usage("kadrix").c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("kadrix %s\n", CommandLine::Version().c_str());
        return 0;
    }
    // The library reads this when it enumerates, so it is set before it is loaded.
    options.Apply();

    wxLog::SetLogLevel(wxLOG_Info);
    wxDisableAsserts();
    wxApp::SetInstance(new MainApp(options));
    // The program's options are its own; the toolkit sees none of them.
    int toolkitArgc = 1;
    char* toolkitArgv[] = {argv[0], nullptr};
    const int result = wxEntry(toolkitArgc, toolkitArgv);
    // The controller outlives the toolkit: destroy it, then unload the library.
    Global::g_camera.Release();
    return result;
}
