// The plan state: name, frame-rate choice and the two counters of the open plan, kept
// in "plan.ini" inside the plan folder. Used by the GUI thread and the capture worker;
// every member is guarded by the plan's own lock, held only inside one operation.
//
// The plan file path, the capture folder and the source folder live in Global::g_paths
// (planFile, captureDir, sourceDir).
#pragma once

#include <mutex>

#include <wx/string.h>

class CurrentPlan {
public:
    static constexpr int kFolderCount = 1000;  // "ImageData000" .. "ImageData999"

    wxString PlanName() const;
    int FrameRate() const;      // 0: 18 frames per second, else 24
    int FrameCounter() const;   // number of the next frame file
    int DirCounter() const;     // number of the next capture folder
    bool PlanSaved() const;
    void SetPlanName(const wxString& name);
    void SetFrameRate(int rate);
    void SetFrameCounter(int counter);
    void SetDirCounter(int counter);
    void SetPlanSaved(bool saved);

    // Empties the state and forgets the plan file, so that a later close-time write can
    // never put reset values into the previous plan's file.
    void ResetPlan();
    // Writes "plan.ini" whole (temporary file next to it, then renamed over it) and sets
    // PlanSaved. False without a plan file or when the write fails.
    bool SavePlanFile();
    // Reads a plan file; false (and nothing changed) when there is no file at path.
    // Damaged entries read as defaults. The counters are then raised past the frame
    // files and capture folders already on disk, so continuing never overwrites a frame.
    bool LoadPlanFile(const wxString& path);
    // Removes capture folders 0 .. DirCounter - 1 (and the source folders in
    // source-keeping mode) with their files; both counters become 0.
    void DeletePlanFrames();

    // At the start of a capture run: raises the counters past the files on disk, creates
    // "ImageData" + DirCounter (and "ImageSource" + DirCounter in source-keeping mode),
    // sets g_paths.captureDir (and sourceDir), advances DirCounter (999 wraps to 0) and
    // writes the plan file. False when the folder cannot be created.
    bool OpenNextCaptureFolder();
    // After a frame file has been written: advances the frame counter and rewrites the
    // plan file (without waiting for the disk), so a crash loses no count. Returns the
    // new counter, or -1 when the plan file could not be written (the counter still moved).
    int FrameSaved();
    // Raises FrameCounter and DirCounter past every "<PlanName>NNNNNNNN.jpg" in the
    // plan's capture folders and past the highest capture folder.
    void RaiseCountersToFiles();

    wxString PlanFolder() const;  // folder of the plan file, empty without one
    wxString CaptureFolder(int number) const;  // PlanFolder + "ImageData" + "%03d"
    wxString SourceFolder(int number) const;   // PlanFolder + "ImageSource" + "%03d"
    static wxString PlanFileIn(const wxString& planFolder);  // planFolder + "plan.ini"
    static wxString CaptureFolderName(int number);
    static wxString SourceFolderName(int number);
    static wxString FrameFileName(const wxString& prefix, int number);  // "%s%08d.jpg"

private:
    bool WritePlanLocked(bool durable);
    void RaiseCountersLocked();
    wxString PlanFolderLocked() const;

    mutable std::mutex m_lock;
    wxString m_planName;
    int m_frameRate = 0;
    int m_frameCounter = 0;
    int m_dirCounter = 0;
    bool m_planSaved = false;
};

namespace Global {
extern CurrentPlan g_plan;
}
