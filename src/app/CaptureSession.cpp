/*
 * Drives one capture run without windows. Claim or Start takes the plan lock, and Start then
 * prepares the plan, the intake queues and the camera before launching a QueueCaptureThread.
 * Finish waits for that worker, saves the plan file, restores preview and exposures and drops the
 * lock. When Start fails after locking, it gives the lock up, so only a started run keeps it.
 */
#include "app/CaptureSession.h"

#include "settings/AppPaths.h"
#include "plan/CurrentPlan.h"
#include "capture/FrameIntake.h"
#include "capture/StatusFlags.h"
#include "app/LenscoreDelegate.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/utils.h>

CaptureSession::CaptureSession(ICaptureOwner& owner, ProgramCaptureServices& services)
    : owner(owner), services(services)
{
}

CaptureSession::~CaptureSession()
{
    WaitForWorker();
}

namespace {
// A function-local static that starts empty, and an empty query means the real volume is asked.
CaptureSession::FreeSpaceQuery& FreeSpaceOverride()
{
    static CaptureSession::FreeSpaceQuery query;
    return query;
}
}

void CaptureSession::SetFreeSpaceQuery(FreeSpaceQuery query)
{
    FreeSpaceOverride() = std::move(query);
}

double CaptureSession::FreeGiB(const wxString& folder)
{
    if (FreeSpaceOverride())
        return FreeSpaceOverride()(folder);
    wxLongLong total;
    wxLongLong free;
    if (!wxGetDiskSpace(folder, &total, &free))
        return -1.0;
    // Converts bytes to GiB: 12884901888 free bytes give 12884901888 / 1048576 / 1024 = 12.0.
    return free.ToDouble() / 1048576.0 / 1024.0;
}

// The lower bound is tested first: 4.9 gives Under5, 8.0 gives Under12, and 12.0 or more gives
// Enough. The -1 that FreeGiB returns for an unreadable volume also lands in Under5.
CaptureSession::DiskCheck CaptureSession::CheckDisk(double freeGiB)
{
    if (freeGiB < kRefuseBelowGiB)
        return DiskCheck::Under5;
    if (freeGiB < kAskBelowGiB)
        return DiskCheck::Under12;
    return DiskCheck::Enough;
}

bool CaptureSession::HasCapturedFrames()
{
    return wxFileName::DirExists(Global::g_plan.CaptureFolder(0));
}

bool CaptureSession::LockPlan()
{
    // A lock already taken by Claim is kept, so Claim followed by Start locks only once.
    if (planLock.Held())
        return true;
    lockProblem.clear();
    if (planLock.Acquire(Global::g_plan.PlanFolder(), lockProblem))
        return true;
    wxLogError("CaptureSession: %s", lockProblem);
    return false;
}

CaptureSession::StartResult CaptureSession::Claim(const KeepFramesQuestion& keepFrames)
{
    if (!LockPlan())
        return StartResult::PlanInUse;
    CurrentPlan& plan = Global::g_plan;
    if (!HasCapturedFrames()) {
        plan.SetFrameCounter(0);
    } else if (!keepFrames()) {
        plan.DeletePlanFrames();
        plan.SavePlanFile();
        plan.SetPlanSaved(false);
    }
    return StartResult::Started;
}

CaptureSession::StartResult CaptureSession::Start(int firstExposure, int secondExposure, bool twoExposures)
{
    if (!LockPlan())
        return StartResult::PlanInUse;
    const StartResult result = StartLocked(firstExposure, secondExposure, twoExposures);
    // Any failed start gives the lock up, including a lock that Claim took earlier.
    if (result != StartResult::Started)
        planLock.Release();
    return result;
}

CaptureSession::StartResult CaptureSession::StartLocked(int firstExposure, int secondExposure, bool twoExposures)
{
    Global::g_plan.RaiseCountersToFiles();
    if (!Global::g_plan.FrameNumberLeft()) {
        wxLogError("CaptureSession: the plan's frame counter is at its limit %d", Global::g_plan.FrameCounter());
        return StartResult::NumbersUsedUp;
    }
    if (!Global::g_plan.OpenNextCaptureFolder()) {
        wxLogError("CaptureSession: the capture folder could not be created");
        return StartResult::NoCaptureFolder;
    }
    Global::g_intake.display.Reset();
    Global::g_intake.stills.Clear();
    Global::g_camera.SetCaptureExposures(firstExposure, secondExposure);
    if (!Global::g_camera.SwitchToCapture()) {
        if (!Global::g_camera.DeviceGone())
            return StartResult::CaptureModeFailed;
        // The digitizer left during the switch: the run ends as an unplug ends it, once
        // the stills it sent before are saved.
        Global::DeviceLostFlag.Set(true);
    }
    services.Refresh();
    // Reset before the worker runs: it counts from its first still on.
    if (Global::g_plan.FrameCounter() == 0) {
        // The drop counters are cleared only when the plan starts from frame 0, so a run that
        // continues a plan keeps counting its earlier drops.
        Global::g_failedSearches.Set(0);
        Global::g_offPositionSearches.Set(0);
        Global::g_lostExposures.Set(0);
    }
    worker = std::make_unique<QueueCaptureThread>(owner, services, twoExposures);
    if (!worker->Run()) {
        worker.reset();
        // Nobody takes the stills: the digitizer goes back to preview, not on filling the queue.
        Global::g_camera.SwitchToPreview();
        Global::g_intake.stills.Clear();
        return StartResult::WorkerFailed;
    }
    return StartResult::Started;
}

void CaptureSession::StopScanner()
{
    Global::g_camera.CloseGraphAndWait();
}

// The worker is joined first, so it has stopped before the plan file is written; the lock is
// released last, after the camera settings are restored.
void CaptureSession::Finish(bool switchToPreview, int evLevel)
{
    WaitForWorker();
    Global::g_plan.SavePlanFile();
    Global::g_plan.SetPlanSaved(false);
    if (switchToPreview)
        Global::g_camera.SwitchToPreview();
    Global::g_camera.SetCaptureExposures(0, 0);
    Global::g_camera.SetEv(evLevel, 0);
    planLock.Release();
}

// Called by both the destructor and Finish. With no worker it returns at once, so a second call is
// harmless.
void CaptureSession::WaitForWorker()
{
    if (!worker)
        return;
    worker->Delete();
    worker->Wait();
    worker.reset();
}
