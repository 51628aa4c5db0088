// kadrix-cli capture: one headless capture run into a plan, on the program's own worker.
#include "app/CaptureDrops.h"
#include "app/CaptureSession.h"
#include "cli/CliBinding.h"
#include "cli/CliCaptureOwner.h"
#include "cli/CliCommand.h"
#include "cli/CliNotifySink.h"
#include "settings/AppPaths.h"
#include "plan/CurrentPlan.h"
#include "plan/PlanLock.h"
#include "capture/ROISearchDelegate.h"
#include "capture/FrameIntake.h"
#include "app/LenscoreDelegate.h"
#include "settings/Settings.h"

#include <wx/filename.h>
#include <wx/log.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {
// Longest wait for one worker event before the loop checks the flags, the disk and the silence
// limit again.
constexpr auto kPoll = std::chrono::milliseconds(100);
constexpr auto kDiskPoll = std::chrono::seconds(1);
// A scanner that delivers nothing for this long ends the run instead of hanging.
constexpr auto kSilenceLimit = std::chrono::seconds(60);

const char kNumbersUsedUp[] = "the plan has used up its frame numbers; start a new plan for the rest of the film";

// Written only by the signal handler and read by Supervise on each pass; volatile sig_atomic_t
// makes that write from a handler well defined.
volatile std::sig_atomic_t interrupted = 0;

void OnInterrupt(int)
{
    interrupted = 1;
}

struct CaptureArgs {
    wxString planFolder;
    wxString planName;
    int frames = 0;
    bool continuePlan = false;
};

// "--plan FOLDER/NAME": the last part, as typed, names the plan, so "", "." and ".." (the
// current folder or the one above, which the run would take over) name none. A relative
// path starts at the current folder; "~" and "$" are plain characters of a name.
bool ParsePlanPath(const std::string& text, CaptureArgs& out, std::string& error)
{
    std::string path = text;
    // Trailing slashes are trimmed, but a lone "/" is kept and then gives an empty leaf, which is
    // refused. "films/roll7//" gives the leaf "roll7". With no slash, npos + 1 wraps to 0, so the
    // whole path is the leaf.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const std::string leaf = path.substr(path.find_last_of('/') + 1);
    if (leaf.empty() || leaf == "." || leaf == "..") {
        error = "--plan needs FOLDER/NAME, a folder whose last part is the plan's name, not \"" + text + "\"";
        return false;
    }
    wxFileName folder = wxFileName::DirName(wxString::FromUTF8(path));
    // Dots are resolved only after the leaf is taken, so "a/b/.." still counts as naming ".." and
    // is refused.
    folder.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
    out.planFolder = folder.GetPath();
    out.planName = wxString::FromUTF8(leaf);
    return true;
}

bool ParseArgs(const std::vector<std::string>& args, CaptureArgs& out, std::string& error)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An option that needs a value but comes last falls to the final branch and is reported as
        // an unknown argument.
        const bool hasValue = i + 1 < args.size();
        if (arg == "--plan" && hasValue) {
            if (!ParsePlanPath(args[++i], out, error))
                return false;
        } else if (arg == "--frames" && hasValue) {
            char* end = nullptr;
            const long n = std::strtol(args[++i].c_str(), &end, 10);
            // *end catches trailing characters such as "12x". An empty value parses as 0 and fails
            // n <= 0. The upper bound keeps the cast to int in range.
            if (*end || n <= 0 || n > 99999999) {
                error = "--frames needs a positive number";
                return false;
            }
            out.frames = static_cast<int>(n);
        } else if (arg == "--continue") {
            out.continuePlan = true;
        } else {
            error = "unknown argument: " + arg;
            return false;
        }
    }
    if (out.planName.empty()) {
        error = "--plan FOLDER/NAME is required";
        return false;
    }
    wxString problem;
    if (!CurrentPlan::CheckPlanName(out.planName, problem)) {
        error = problem.utf8_string();
        return false;
    }
    return true;
}

// Creates a new plan or loads the existing one; never touches frames already captured.
// Returns 0, or the exit code with error: 2 when the command line asks for a new plan
// where one exists, 1 when the file system fails or holds no plan to continue.
int OpenPlan(const CaptureArgs& args, std::string& error)
{
    const wxString planFile = CurrentPlan::PlanFileIn(args.planFolder);
    if (args.continuePlan) {
        wxString problem;
        // On failure, the message separates a missing plan file from one that exists but could not
        // be loaded.
        if (!Global::g_plan.LoadPlanFile(planFile, &problem)) {
            error = wxFileName::FileExists(planFile) ? "the plan cannot be continued: " + problem.utf8_string()
                                                     : "no plan to continue at " + planFile.utf8_string();
            return 1;
        }
        return 0;
    }
    // A new plan is also refused when the capture folder numbered 0 exists without a plan file, so
    // frames already on disk are not taken over.
    if (wxFileName::FileExists(planFile) ||
        wxFileName::DirExists(wxFileName(args.planFolder, CurrentPlan::CaptureFolderName(0)).GetFullPath())) {
        error = "a plan already exists at " + args.planFolder.utf8_string() + "; use --continue";
        return 2;
    }
    if (!wxFileName::DirExists(args.planFolder) && !wxFileName::Mkdir(args.planFolder, 0777, wxPATH_MKDIR_FULL)) {
        error = "the plan folder could not be created: " + args.planFolder.utf8_string();
        return 1;
    }
    // The plan file is written at once, so the folder holds a plan before capture starts.
    Global::g_plan.ResetPlan();
    Global::g_plan.SetPlanName(args.planName);
    Global::g_paths.planFile = planFile;
    if (!Global::g_plan.SavePlanFile()) {
        error = "the plan file could not be written: " + planFile.utf8_string();
        return 1;
    }
    Global::g_plan.SetPlanSaved(false);
    return 0;
}

// code stays kCaptureEnded until the final negative event replaces it; stuck and silent record why
// a stop was requested.
struct RunOutcome {
    int code = kCaptureEnded;
    bool stuck = false;
    bool silent = false;
};

// Serves the worker's events and the library's notifications until the final event.
RunOutcome Supervise(CaptureSession& session, CliCaptureOwner& owner, CliNotifySink& sink)
{
    // Each pass dispatches notifications and log lines, then runs the stuck, disk, signal and
    // silence checks, and only then waits up to kPoll for one worker event. A negative code is
    // final and ends the loop.
    RunOutcome outcome;
    auto lastActivity = std::chrono::steady_clock::now();
    auto lastDiskCheck = lastActivity;
    int shown = 0;
    bool announced = false;
    for (;;) {
        sink.Dispatch();
        wxLog::FlushActive();
        // The stuck report is cleared and handled once: the scanner is stopped and the worker
        // asked to stop. outcome.stuck later decides the reason and the argument passed to Finish.
        if (owner.filmStuck.Get() && !outcome.stuck) {
            owner.filmStuck.Set(false);
            outcome.stuck = true;
            session.StopScanner();
            owner.stopRequested.Set(true);
        }
        const auto now = std::chrono::steady_clock::now();
        if (now - lastDiskCheck >= kDiskPoll) {
            lastDiskCheck = now;
            const double free = CaptureSession::FreeGiB(Global::g_plan.PlanFolder());
            // A negative size means free space could not be measured and is ignored.
            if (free >= 0 && CaptureSession::CheckDisk(free) == CaptureSession::DiskCheck::Under5)
                owner.diskLow.Set(true);
        }
        // While a signal is pending, the stop request repeats on every pass and silent is false,
        // so Reason reports "interrupted". Silence without a signal marks silent once.
        if (interrupted || (now - lastActivity > kSilenceLimit && !outcome.silent)) {
            outcome.silent = !interrupted;
            owner.stopRequested.Set(true);
        }
        int code = 0;
        // A timeout skips the activity stamp, so lastActivity is the time of the last worker
        // event.
        if (!owner.NextEvent(code, kPoll))
            continue;
        lastActivity = std::chrono::steady_clock::now();
        if (code < 0) {
            outcome.code = code;
            return outcome;
        }
        if (!announced) {
            announced = true;
            std::printf("capturing\t%s\n", Global::g_plan.PlanName().utf8_string().c_str());
        }
        // A frame line is printed only when the code changes, and stdout is flushed after each
        // event so a reading process sees it at once.
        if (code != shown) {
            shown = code;
            std::printf("frame\t%d\n", code);
        }
        std::fflush(stdout);
    }
}

// A stuck film wins over any code. normal is set only when none of the listed failures apply.
const char* Reason(const RunOutcome& outcome, bool limitReached, bool& normal)
{
    normal = false;
    if (outcome.stuck)
        return "The film is stuck!";
    switch (outcome.code) {
    case kCaptureDeviceLost:
        return "USB is unplugged!";
    case kCaptureDiskLow:
        return "Insufficient disk space!";
    case kCaptureWriteFailed:
        return "a frame file could not be written";
    case kCaptureNumbersUsedUp:
        return kNumbersUsedUp;
    case kCaptureStopped:
        return outcome.silent ? "the digitizer sent no frames" : "interrupted";
    default:
        normal = true;
        return limitReached ? "frame limit reached" : "end of film";
    }
}

// Prints to stderr with the command's prefix and returns the exit code, 1 unless one is given.
int Fail(const std::string& message, int code = 1)
{
    std::fprintf(stderr, "kadrix-cli capture: %s\n", message.c_str());
    return code;
}

int RunCapture(const std::vector<std::string>& input)
{
    std::vector<std::string> args = input;
    std::string error;
    CaptureArgs parsed;
    // Argument errors exit with 2; TakeVirtualDigitizerOption sets 1 for a missing scenario file.
    int code = 2;
    if (!CliBinding::TakeVirtualDigitizerOption(args, error, &code) || !ParseArgs(args, parsed, error))
        return Fail(error, code);
    // The sink outlives the binding: closing the graph at the end still posts to it.
    CliNotifySink sink;
    CliBinding binding;
    if (!binding.Bind(error))
        return Fail(error);
    if (const int refused = OpenPlan(parsed, error))
        return Fail(error, refused);
    PlanLock lock;
    wxString lockProblem;
    if (!lock.Acquire(Global::g_plan.PlanFolder(), lockProblem))
        return Fail(lockProblem.utf8_string());
    // Checked once before starting: under 5 GiB aborts the run, and under 12 GiB only warns.
    const double free = CaptureSession::FreeGiB(parsed.planFolder);
    if (free >= 0 && CaptureSession::CheckDisk(free) == CaptureSession::DiskCheck::Under5)
        return Fail("Your disk space is less than 5G, capture aborted");
    if (free >= 0 && CaptureSession::CheckDisk(free) == CaptureSession::DiskCheck::Under12)
        std::fprintf(stderr, "kadrix-cli capture: less than 12 GiB free, a whole reel may not fit\n");

    // The console has no preview control; the delegate only needs to know that the capture
    // context is complete and never draws into it (the command's intake host repaints nothing).
    static char headlessPreview;
    auto* previewStandIn = reinterpret_cast<wxWindow*>(&headlessPreview);
    if (!binding.StartPreview(&sink, previewStandIn))
        return Fail("can not connect with the digitizer");
    Global::g_camera.SetCaptureExposures(0, 0);

    CliCaptureOwner owner;
    const int startCounter = Global::g_plan.FrameCounter();
    // Counted in 64 bits: near the counter's limit the sum would not fit.
    const long long limit = static_cast<long long>(startCounter) + parsed.frames;
    if (parsed.frames > 0)
        owner.SetFrameLimit(static_cast<int>(std::min<long long>(limit, CurrentPlan::kFrameCounterLimit)));
    const Settings& settings = Global::g_settings;
    // With evBw set the run uses exposure value 0; the same ev goes to Start and Finish.
    const int ev = settings.evBw ? 0 : settings.evCurrent;
    CaptureSession session(owner, binding.Services());
    // Each result other than Started ends the command with exit code 1, with a message for each
    // cause.
    const CaptureSession::StartResult started = session.Start(ev, 0, true);
    if (started == CaptureSession::StartResult::PlanInUse)
        return Fail(session.LockProblem().utf8_string());
    if (started == CaptureSession::StartResult::NumbersUsedUp)
        return Fail(kNumbersUsedUp);
    if (started != CaptureSession::StartResult::Started)
        return Fail("capture mode could not be entered");
    // Drop counters are sampled here, so the report counts only this run's drops.
    const CaptureDrops droppedAtStart = CaptureDrops::Now();

    // Handlers are installed only around the supervised run and reset to the default after Finish.
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    const RunOutcome outcome = Supervise(session, owner, sink);
    // The first argument is false when the device was lost or the film stuck.
    session.Finish(outcome.code != kCaptureDeviceLost && !outcome.stuck, ev);
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);

    const int counter = Global::g_plan.FrameCounter();
    bool normal = false;
    // The limit counts as reached only when --frames was given; limit is 64-bit, like its sum.
    std::string reason = Reason(outcome, parsed.frames > 0 && counter >= limit, normal);
    const CaptureDrops dropped = CaptureDrops::Now().Since(droppedAtStart);
    // A normal end that saved no frame becomes a failure, with the reason taken from the drop
    // counts.
    if (normal && counter == startCounter) {
        normal = false;
        reason = dropped.NothingSavedReason();
    }
    // The report goes to stdout as tab-separated key and value lines; the exit code is 0 only for
    // a normal end with at least one new frame.
    std::printf("queue_peak\t%zu\n", Global::g_intake.stills.PeakDepth());
    std::printf("not_found\t%d\noff_position\t%d\nlost_exposures\t%d\n", dropped.notFound, dropped.offPosition,
                dropped.lostExposures);
    std::printf("frames\t%d\nreason\t%s\n", counter, reason.c_str());
    std::fflush(stdout);
    return normal ? 0 : 1;
}

// Pairs the name "capture" and its usage text with RunCapture; as a namespace-scope object it is
// built during static initialization.
const CliCommand command("capture",
                         "capture --plan FOLDER/NAME [--frames N] [--continue] [--virtual-digitizer[=SCENARIO]]",
                         &RunCapture);
}
