#include "update/UpdateSession.h"

#include <wx/intl.h>
#include <wx/log.h>

#include <thread>

namespace {

constexpr int kRange = 100;

class SteadyClock : public UpdateSession::Clock {
public:
    UpdateSession::Ms Now() override
    {
        return std::chrono::duration_cast<UpdateSession::Ms>(std::chrono::steady_clock::now().time_since_epoch());
    }
    void Sleep(UpdateSession::Ms duration) override { std::this_thread::sleep_for(duration); }
};

SteadyClock g_steadyClock;

}  // namespace

UpdateSession::UpdateSession(IUpdateDevice& device, IUpdateProgress& progress)
    : m_device(device), m_progress(progress), m_clock(&g_steadyClock)
{
}

UpdateSession::Outcome UpdateSession::Run(const std::string& packagePath)
{
    Outcome outcome;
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
        if (!outcome.aborted)
            ReconnectPhase(outcome);
    }
    worker.Delete();
    worker.Wait();
    m_progress.Close();
    outcome.driveServed = worker.Finished();
    outcome.copy = worker.LastResult();
    const bool succeeded = worker.CopySucceeded() && !outcome.reconnectTimedOut;
    outcome.result = succeeded ? Result::Succeeded : Result::Failed;
    Log(outcome);
    return outcome;
}

void UpdateSession::CopyPhase(const UpdateThread& worker, Outcome& outcome)
{
    const Ms start = m_clock->Now();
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
        m_value += 20;
        if (m_value >= kRange)
            m_value = 0;
        if (!m_progress.Update(m_value) || !Pause(m_timings.reconnectPoll)) {
            outcome.aborted = true;
            return;
        }
        if (m_device.RedetectDevice()) {
            Pause(m_timings.reconnectSettle);
            return;
        }
        if (m_clock->Now() - start >= m_timings.reconnectLimit) {
            outcome.reconnectTimedOut = true;
            return;
        }
    }
}

bool UpdateSession::Pause(Ms duration)
{
    const Ms end = m_clock->Now() + duration;
    for (Ms now = m_clock->Now(); now < end; now = m_clock->Now()) {
        m_clock->Sleep(std::min(m_timings.slice, end - now));
        m_progress.Yield();
        if (!m_progress.Update(m_value))
            return false;
    }
    return true;
}

wxString UpdateSession::FailureDetail(const Outcome& outcome)
{
    if (!outcome.workerStarted)
        return _("The update could not be started.");
    if (!outcome.copy.Succeeded())
        return PackageCopier::Describe(outcome.copy);
    if (!outcome.driveServed)
        return outcome.aborted ? _("The update was aborted.") : _("The scanner's drive did not appear.");
    if (outcome.reconnectTimedOut)
        return _("The scanner did not come back after the update.");
    return wxString();
}

wxString UpdateSession::ResultText(const Outcome& outcome, bool plusModel)
{
    if (outcome.result == Result::Succeeded) {
        return plusModel ? _("Firmware upgrade has succeeded, please restart the scanner by double-pressing the power "
                             "button and click \"OK\" to close the Lumivue KX+ program.")
                         : _("Firmware upgrade has succeeded, please restart the scanner by double-pressing the power "
                             "button and click \"OK\" to close the Lumivue KX program.");
    }
    const wxString detail = FailureDetail(outcome);
    return detail.empty() ? _("Update failed.") : _("Update failed.") + "\n\n" + detail;
}

void UpdateSession::Log(const Outcome& outcome)
{
    wxLogStatus("UpdateSession: %s (worker %d, drive %d, aborted %d, reconnect timed out %d, copy failure %d, errno %d)",
                outcome.result == Result::Succeeded ? "succeeded" : "failed", outcome.workerStarted,
                outcome.driveServed, outcome.aborted, outcome.reconnectTimedOut, static_cast<int>(outcome.copy.failure),
                outcome.copy.error);
}
