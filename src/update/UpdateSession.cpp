/*
 * Runs one update on the user-interface thread: the device enters update mode, an UpdateThread
 * worker is started, CopyPhase waits for it to hand over the package, ReconnectPhase waits for the
 * scanner to come back and reads its firmware, and then the worker is stopped and joined before
 * the outcome is judged. All waiting goes through m_clock, and every wait keeps calling Update and
 * Yield on the progress, whose false answer is an abort. m_value carries the shown progress from
 * one phase into the next. Decide, ResultText and Log turn the collected Outcome into a result, a
 * message and a log line.
 */
#include "update/UpdateSession.h"

#include <wx/intl.h>
#include <wx/log.h>

#include <thread>

namespace {

// Progress values cycle within 0..99.
constexpr int kRange = 100;

// A steady clock, so changes of the wall-clock time cannot stretch or shorten the limits.
class SteadyClock : public UpdateSession::Clock {
public:
    UpdateSession::Ms Now() override
    {
        return std::chrono::duration_cast<UpdateSession::Ms>(std::chrono::steady_clock::now().time_since_epoch());
    }
    void Sleep(UpdateSession::Ms duration) override { std::this_thread::sleep_for(duration); }
};

// Has static lifetime, so the default m_clock pointer stays valid for any session.
SteadyClock g_steadyClock;

}  // namespace

UpdateSession::UpdateSession(IUpdateDevice& device, IUpdateProgress& progress)
    : m_device(device), m_progress(progress), m_clock(&g_steadyClock)
{
}

UpdateSession::Outcome UpdateSession::Run(const std::string& packagePath, const FirmwareVersion& expected)
{
    Outcome outcome;
    outcome.expected = expected;
    // Refusal returns the default outcome, NotStarted, before any worker exists.
    if (!m_device.EnterUpdateMode()) {
        wxLogStatus("UpdateSession: the scanner did not enter update mode");
        return outcome;
    }
    UpdateThread worker(packagePath, m_lister);
    if (m_freeSpace)
        worker.SetFreeSpace(m_freeSpace);
    outcome.workerStarted = worker.Run();
    m_value = 0;
    if (outcome.workerStarted) {
        CopyPhase(worker, outcome);
        // Only an abort skips the reconnect phase; a copy phase that ran out its limit without the
        // worker finishing still waits for the scanner.
        if (!outcome.aborted)
            ReconnectPhase(outcome);
    }
    // Delete also stops a copy under way through the copier's KeepGoing; Wait must come before the
    // worker's results are read below.
    worker.Delete();
    worker.Wait();
    m_progress.Close();
    outcome.driveServed = worker.Finished();
    outcome.copy = worker.LastResult();
    outcome.result = Decide(outcome, worker.CopySucceeded());
    Log(outcome);
    return outcome;
}

UpdateSession::Result UpdateSession::Decide(const Outcome& outcome, bool delivered)
{
    // The copy flag decides first; e.g. a delivered package with firmwareAfter still -1 gives
    // NotReconnected, and one whose reported version equals expected gives Succeeded.
    if (!delivered)
        return Result::Failed;
    if (outcome.firmwareAfter < 0)
        return Result::NotReconnected;
    // The loader takes a package it cannot read and restarts with the old firmware.
    return FirmwareVersion::FromDevice(outcome.firmwareAfter) == outcome.expected ? Result::Succeeded
                                                                                : Result::NotInstalled;
}

void UpdateSession::CopyPhase(const UpdateThread& worker, Outcome& outcome)
{
    const Ms start = m_clock->Now();
    // Finished is checked only after a sleep, so each pass shows the progress at least once before
    // the phase can end.
    while (m_clock->Now() - start <= m_timings.copyLimit) {
        if (!m_progress.Update(m_value)) {
            outcome.aborted = true;
            return;
        }
        m_value = (m_value + 1) % kRange;
        m_progress.Yield();
        m_clock->Sleep(m_timings.copyPoll);
        if (worker.Finished())
            return;
    }
}

void UpdateSession::ReconnectPhase(Outcome& outcome)
{
    m_progress.Reconnecting();
    const Ms start = m_clock->Now();
    for (;;) {
        // Steps of 20 that wrap to 0 on reaching 100: from 37 the values run 57, 77, 97, then 117
        // becomes 0.
        m_value += 20;
        if (m_value >= kRange)
            m_value = 0;
        if (!m_progress.Update(m_value) || !Pause(m_timings.reconnectPoll)) {
            outcome.aborted = true;
            return;
        }
        // The pause after a redetection may be aborted without marking the outcome; an unreadable
        // firmware version leaves firmwareAfter at -1.
        if (m_device.RedetectDevice()) {
            Pause(m_timings.reconnectSettle);
            if (int version = 0; m_device.ReadFirmwareVersion(version))
                outcome.firmwareAfter = version;
            return;
        }
        // Checked after each look, so the scanner is looked for at least once even with a zero
        // limit.
        if (m_clock->Now() - start >= m_timings.reconnectLimit) {
            outcome.reconnectTimedOut = true;
            return;
        }
    }
}

bool UpdateSession::Pause(Ms duration)
{
    // The end is fixed before the first sleep; with 3000 ms and a 50 ms slice there are about
    // sixty sleeps, each followed by events and a progress update. A zero duration returns true at
    // once.
    const Ms end = m_clock->Now() + duration;
    for (Ms now = m_clock->Now(); now < end; now = m_clock->Now()) {
        m_clock->Sleep(std::min(m_timings.slice, end - now));
        m_progress.Yield();
        if (!m_progress.Update(m_value))
            return false;
    }
    return true;
}

// Checked from the earliest stage on: the default copy result has no failure, so a run in which no
// drive was ever served falls through to the drive check.
wxString UpdateSession::FailureDetail(const Outcome& outcome)
{
    if (!outcome.workerStarted)
        return _("The update could not be started.");
    if (!outcome.copy.Succeeded())
        return PackageCopier::Describe(outcome.copy);
    if (!outcome.driveServed)
        return outcome.aborted ? _("The update was aborted.") : _("The scanner's drive did not appear.");
    return wxString();
}

wxString UpdateSession::ResultText(const Outcome& outcome, bool plusModel)
{
    switch (outcome.result) {
    case Result::NotStarted: return _("The digitizer did not enter update mode. Nothing was changed.");
    case Result::Succeeded:
        return plusModel ? _("Firmware upgrade has succeeded, please restart the scanner by double-pressing the power "
                             "button and click \"OK\" to close the Lumivue KX+ program.")
                         : _("Firmware upgrade has succeeded, please restart the scanner by double-pressing the power "
                             "button and click \"OK\" to close the Lumivue KX program.");
    case Result::NotReconnected:
        return _("The update package was delivered to the digitizer, but the digitizer has not reconnected.\n"
                 "Unplug the digitizer and plug it in again.");
    case Result::NotInstalled:
        return wxString::Format(_("The update package was delivered to the digitizer, but the digitizer came back "
                                  "with firmware %s instead of %s: the new firmware was not installed."),
                                FirmwareVersion::FromDevice(outcome.firmwareAfter).Text(), outcome.expected.Text());
    case Result::Failed: break;
    }
    const wxString detail = FailureDetail(outcome);
    // The detail, when there is one, follows a blank line.
    return detail.empty() ? _("Update failed.") : _("Update failed.") + "\n\n" + detail;
}

const char* UpdateSession::ResultName(Result result)
{
    switch (result) {
    case Result::NotStarted: return "not started";
    case Result::Succeeded: return "succeeded";
    case Result::Failed: return "failed";
    case Result::NotReconnected: return "delivered, not reconnected";
    case Result::NotInstalled: return "delivered, not installed";
    }
    // Reached only for a value outside the listed enumerators.
    return "";
}

void UpdateSession::Log(const Outcome& outcome)
{
    wxLogStatus("UpdateSession: %s (worker %d, drive %d, aborted %d, reconnect timed out %d, copy failure %d, errno %d, "
                "firmware after %#x, expected %s)",
                ResultName(outcome.result), outcome.workerStarted, outcome.driveServed, outcome.aborted,
                outcome.reconnectTimedOut, static_cast<int>(outcome.copy.failure), outcome.copy.error,
                outcome.firmwareAfter, outcome.expected.Text());
}
