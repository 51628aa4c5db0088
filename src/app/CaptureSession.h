// One capture run as the film capture page runs it, without the windows: the disk check,
// the next capture folder, the capture exposures, capture mode and the worker; and after
// the worker's final event the plan file, preview mode and the exposures again. The panel
// and the command line both drive a run through it.
#pragma once

#include "capture/ICaptureOwner.h"
#include "app/ProgramCaptureServices.h"
#include "capture/QueueCaptureThread.h"
#include "plan/PlanLock.h"

#include <functional>
#include <memory>

class CaptureSession {
public:
    enum class DiskCheck { Enough, Under12, Under5 };
    enum class StartResult { Started, PlanInUse, NumbersUsedUp, NoCaptureFolder, CaptureModeFailed, WorkerFailed };

    static constexpr double kAskBelowGiB = 12.0;
    static constexpr double kRefuseBelowGiB = 5.0;

    CaptureSession(ICaptureOwner& owner, ProgramCaptureServices& services);
    ~CaptureSession();  // ends and waits for a worker still running
    CaptureSession(const CaptureSession&) = delete;
    CaptureSession& operator=(const CaptureSession&) = delete;

    // Free space of the plan folder's volume in GiB (negative when it cannot be read).
    static double FreeGiB(const wxString& folder);
    // Replaces the volume query behind FreeGiB (a test aid); an empty query restores it.
    using FreeSpaceQuery = std::function<double(const wxString& folder)>;
    static void SetFreeSpaceQuery(FreeSpaceQuery query);
    static DiskCheck CheckDisk(double freeGiB);
    // The plan already holds captured data (its first capture folder exists).
    static bool HasCapturedFrames();

    // Answers whether a plan that already holds captured frames goes on with them (true)
    // or starts again from frame 0, its frames deleted (false).
    using KeepFramesQuestion = std::function<bool()>;

    // Locks the plan (PlanInUse, with LockProblem, when another program holds it; the
    // lock is kept until Finish or the session's end) and only then settles the frames a
    // plan already holds, asking keepFrames: the frames of a plan someone else works on
    // are never deleted. A plan without captured frames starts at frame 0.
    StartResult Claim(const KeepFramesQuestion& keepFrames);
    // Locks the plan when not yet claimed (its frames untouched), refuses a plan whose frame
    // numbers are used up (NumbersUsedUp), opens the next capture folder, empties the preview and
    // the still queue, sends the capture exposures, switches to capture mode and starts the
    // worker. A switch that fails because the digitizer left still starts the worker, which
    // saves the stills already received and ends with kCaptureDeviceLost.
    StartResult Start(int firstExposure, int secondExposure, bool twoExposures);
    // The film jammed: stop the scanner; the owner then asks the worker to stop.
    void StopScanner();
    // After the worker's final event: waits for it, writes the plan file, returns to
    // preview mode when asked and resets the exposures (evLevel for manual brightness).
    void Finish(bool switchToPreview, int evLevel);

    bool WorkerAlive() const { return worker && worker->IsAlive(); }
    const wxString& LockProblem() const { return lockProblem; }

private:
    bool LockPlan();
    StartResult StartLocked(int firstExposure, int secondExposure, bool twoExposures);
    void WaitForWorker();

    ICaptureOwner& owner;
    ProgramCaptureServices& services;
    std::unique_ptr<QueueCaptureThread> worker;
    PlanLock planLock;
    wxString lockProblem;
};
