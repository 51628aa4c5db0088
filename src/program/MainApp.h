// The application object: brings the process up in its fixed order, runs the main loop
// inside the crash reporter, and takes the keep-awake request back at the end.
#pragma once

#include "app/CommandLine.h"
#include "app/ErrorLog.h"
#include "app/KeepAwake.h"
#include "app/IntakeBinding.h"

#include <wx/app.h>
#include <wx/timer.h>

#include <memory>

class UnattendedDialogs;
class wxLocale;
class wxSingleInstanceChecker;

class MainApp : public wxApp {
public:
    explicit MainApp(const CommandLine& options);
    ~MainApp() override;

    bool OnInit() override;
    int OnRun() override;
    int OnExit() override;
    void CleanUp() override;

private:
    bool FailToConnect();
    void StartExitTimer();
    void OpenServiceDialog();

    CommandLine m_options;
    wxSingleInstanceChecker* m_checker = nullptr;  // owned; deleted in OnExit or on failure
    std::unique_ptr<wxLocale> m_locale;
    ErrorLog m_errorLog;
    KeepAwake m_keepAwake;
    IntakeBinding m_intake;  // the frame intake and the search, plugged while the program runs
    std::unique_ptr<UnattendedDialogs> m_unattended;  // test aid only
    wxTimer m_exitTimer;                              // test aid only
};
