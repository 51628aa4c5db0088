// One firmware update once the package has been accepted: the scanner is sent into update
// mode, the worker puts the package onto its drive (copy phase, at most six minutes), then
// the run waits for the scanner to come back as a camera (reconnect phase, bounded too)
// and reads the firmware it reports, and the worker is stopped and waited for. Only a
// scanner back with the package's version is a success. The person can abort either phase. Runs on
// the user-interface thread and keeps the progress alive; never blocks it for more than
// one short slice.
#pragma once

#include "update/FirmwareVersion.h"
#include "update/IUpdateDevice.h"
#include "update/IUpdateProgress.h"
#include "update/PackageCopier.h"
#include "update/UpdateThread.h"

#include <wx/string.h>

#include <chrono>
#include <string>

class UpdateSession {
public:
    using Ms = std::chrono::milliseconds;

    struct Timings {
        Ms copyLimit{360000};       // waiting for the drive and the copy
        Ms copyPoll{50};
        Ms reconnectPoll{3000};     // between two looks for the scanner
        Ms reconnectSettle{3000};   // after it is back, before the run ends
        Ms reconnectLimit{300000};  // the scanner is given up after this
        Ms slice{50};               // the longest pause without handling events
    };

    // Time as the run sees it; tests give one that needs no waiting.
    class Clock {
    public:
        virtual ~Clock() = default;
        virtual Ms Now() = 0;
        virtual void Sleep(Ms duration) = 0;
    };

    enum class Result {
        NotStarted,      // the scanner refused update mode; nothing changed
        Succeeded,       // back with the package's version
        Failed,          // the package did not reach the scanner's drive
        NotReconnected,  // delivered, but the scanner is not back (or does not answer)
        NotInstalled,    // delivered, but the scanner is back with another version
    };
    struct Outcome {
        Result result = Result::NotStarted;
        bool workerStarted = false;
        bool driveServed = false;  // the worker found a drive and handled it
        bool aborted = false;
        bool reconnectTimedOut = false;
        int firmwareAfter = -1;    // what the scanner reports once back; -1 when unknown
        FirmwareVersion expected;  // the package's version
        PackageCopier::Result copy;
    };

    UpdateSession(IUpdateDevice& device, IUpdateProgress& progress);

    void SetTimings(const Timings& timings) { m_timings = timings; }
    void SetClock(Clock& clock) { m_clock = &clock; }
    void SetDriveLister(UpdateThread::DriveLister lister) { m_lister = std::move(lister); }
    void SetFreeSpace(PackageCopier::FreeSpace freeSpace) { m_freeSpace = std::move(freeSpace); }

    // NotStarted when the scanner refused update mode; the program goes on. Otherwise the
    // scanner has left, and the program ends after telling the result. expected: the
    // package's version, which the scanner must report once back.
    Outcome Run(const std::string& packagePath, const FirmwareVersion& expected);

    // The message after a run (translated; user-interface thread).
    static wxString ResultText(const Outcome& outcome, bool plusModel);

private:
    void CopyPhase(const UpdateThread& worker, Outcome& outcome);
    void ReconnectPhase(Outcome& outcome);
    // Waits, handling events in slices; false when the person aborted meanwhile.
    bool Pause(Ms duration);
    static Result Decide(const Outcome& outcome, bool delivered);
    static wxString FailureDetail(const Outcome& outcome);
    static const char* ResultName(Result result);
    static void Log(const Outcome& outcome);

    IUpdateDevice& m_device;
    IUpdateProgress& m_progress;
    Timings m_timings;
    Clock* m_clock;
    UpdateThread::DriveLister m_lister;
    PackageCopier::FreeSpace m_freeSpace;
    int m_value = 0;  // the progress shown
};
