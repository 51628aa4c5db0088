/*
 * Implements the intake and worker interfaces by forwarding to the process-wide digitizer
 * delegate, the frame search and the plan state. Capture code reaches these parts only through
 * those interfaces. Refresh caches the firmware version on the GUI thread, and the streaming and
 * worker threads read it atomically. Crash-reporter registration is per thread: a streaming thread
 * registers once automatically, while a worker registers and unregisters explicitly.
 */
#include "app/ProgramCaptureServices.h"

#include "app/CrashReporter.h"
#include "settings/AppPaths.h"
#include "capture/CIP_ImageProcess.h"
#include "plan/CurrentPlan.h"
#include "capture/ImageAdjustments.h"
#include "app/LenscoreDelegate.h"
#include "capture/ROISearchDelegate.h"
#include "capture/StatusFlags.h"
#include "image/STImage.h"

#include <wx/image.h>
#include <wx/log.h>

void ProgramCaptureServices::Refresh()
{
    firmware = Global::g_camera.GetFirmwareVersion();
}

void ProgramCaptureServices::SetRepaint(std::function<void()> callback)
{
    repaint = std::move(callback);
}

int ProgramCaptureServices::ScanMode()
{
    return Global::g_camera.ScanMode();
}

int ProgramCaptureServices::FirmwareVersion()
{
    // Returns the cached value without asking the device; it is 0 until the first Refresh.
    return firmware.load();
}

bool ProgramCaptureServices::IsPlusModel()
{
    return Global::g_camera.IsPlusModel() != 0;
}

void ProgramCaptureServices::SignalLostStills()
{
    Global::g_camera.SignalLostStills();
}

void ProgramCaptureServices::AdjustImage(wxImage& image)
{
    ApplyImageAdjustments(image, 3);
}

void ProgramCaptureServices::DeferAdjustment(wxImage& image, PendingAdjustment& owed)
{
    DeferImageAdjustments(image, owed, 3);
}

int ProgramCaptureServices::FrameCounter()
{
    return Global::g_plan.FrameCounter();
}

void ProgramCaptureServices::RepaintPreview()
{
    if (repaint)
        repaint();
}

bool ProgramCaptureServices::SavePicture(const wxImage& image, const wxString& path)
{
    // The quality is 90 for the plus model and the encoder's default otherwise, as DetectPlusModel
    // set it.
    return SaveImageJpeg(image, path, Global::g_camera.JpegQuality(),
                         StandardJpegComment(FirmwareVersion(), IsPlusModel()));
}

void ProgramCaptureServices::PosFeedback(int value)
{
    Global::g_camera.PosFeedback(value);
}

void ProgramCaptureServices::CloseGraphAndWait()
{
    // The worker closes the graph in the middle of a run (low disk); a digitizer that left
    // before that must still end the run as an unplug, not be forgotten with the flags.
    const bool lost = Global::DeviceLostFlag.Get();
    Global::g_camera.CloseGraphAndWait();
    if (lost)
        Global::DeviceLostFlag.Set(true);
}

int ProgramCaptureServices::SearchROIs(const wxImage& still, wxRect& rectA, wxRect& rectB)
{
    return Global::g_roiSearch.SearchROIs(still, rectA, rectB, false);
}

int ProgramCaptureServices::LastHoleCentre()
{
    const HoleRecord hole = Global::g_roiSearch.GetLastHole();
    // Midpoint by integer division: Top 100 and Bottom 141 give 120.
    return (hole.Top + hole.Bottom) / 2;
}

wxRect ProgramCaptureServices::SearchArea(const wxImage& still)
{
    return Global::g_roiSearch.FirstReadArea(still);
}

int ProgramCaptureServices::SearchROIsReading(const wxImage& still, wxRect& rectA, wxRect& rectB,
                                              const std::function<void(const wxRect&)>& prepare)
{
    return Global::g_roiSearch.SearchROIs(still, rectA, rectB, false, prepare);
}

wxRect ProgramCaptureServices::SearchBand()
{
    const SearchRect band = Global::g_roiSearch.GetSearchBand();
    // The edges become a size: left 10 and right 110 give a width of 100.
    return wxRect(band.left, band.top, band.right - band.left, band.bottom - band.top);
}

int ProgramCaptureServices::SearchDpi()
{
    return Global::g_roiSearch.GetSearchDpi();
}

void ProgramCaptureServices::AutoContrast(uint8_t* pixels, int width, int height, const wxRect& region,
                                          const RegionLevels& measured, bool recompute)
{
    ::AutoContrast(pixels, width, height, region, measured, recompute);
}

wxString ProgramCaptureServices::PlanName()
{
    return Global::g_plan.PlanName();
}

int ProgramCaptureServices::DirCounter()
{
    return Global::g_plan.DirCounter();
}

void ProgramCaptureServices::CommitFrame()
{
    // The frame file is on disk; a plan file that could not be rewritten is only logged,
    // the next frame rewrites it and loading raises the counters to the files anyway.
    if (Global::g_plan.FrameSaved() < 0)
        wxLogError("Plan file %s could not be written", Global::g_paths.planFile);
}

void ProgramCaptureServices::EnterStreamingThread()
{
    // Once per streaming thread; the registration ends with the thread.
    struct Registration {
        bool tried = false;
        bool done = false;
        ~Registration()
        {
            if (done)
                CrashReporter::UninstallFromCurrentThread();
        }
    };
    thread_local Registration registration;
    // tried is set before installing, so a thread whose installation failed is not tried again;
    // only a successful registration is uninstalled when the thread ends.
    if (registration.tried)
        return;
    registration.tried = true;
    registration.done = CrashReporter::IsInstalled() && CrashReporter::InstallToCurrentThread() == 0;
}

bool ProgramCaptureServices::RegisterWorkerThread()
{
    // Unlike the streaming thread's registration, this one is not removed when the thread ends;
    // UnregisterWorkerThread removes it.
    return CrashReporter::IsInstalled() && CrashReporter::InstallToCurrentThread() == 0;
}

void ProgramCaptureServices::UnregisterWorkerThread()
{
    CrashReporter::UninstallFromCurrentThread();
}
