// The plan state: name, frame-rate choice and the two counters of the open plan, kept
// in "plan.ini" inside the plan folder. Used by the GUI thread and the capture worker;
// every member is guarded by the plan's own lock, held only inside one operation.
//
// The plan file path, the capture folder and the source folder live in Global::g_paths
// (planFile, captureDir, sourceDir).
#pragma once

#include "plan/FilmSpeed.h"
#include "plan/MovieFormat.h"

#include <climits>
#include <mutex>
#include <vector>

#include <wx/string.h>

class CurrentPlan {
public:
    // A real plan file is a few lines; anything far larger is not one.
    static constexpr size_t kMaxPlanFileBytes = 64 * 1024;
    // Longest plan name whose frame files (name, eight digits, ".jpg", the ".tmp" of a
    // file being written) still fit one file name of 255 bytes.
    static constexpr size_t kMaxPlanNameBytes = 255 - 16;
    // The frame counter of a plan whose frame numbers are used up: the highest number a
    // frame file carries is one below it, and the 32-bit counter cannot pass it.
    static constexpr int kFrameCounterLimit = INT_MAX;

    wxString PlanName() const;
    int FrameRate() const;      // 0: 18 frames per second, else 24
    int FrameCounter() const;   // number of the next frame file
    int DirCounter() const;     // number of the next capture folder
    bool PlanSaved() const;
    // The movie page's "Format" choice; AVI for a plan file without one.
    MovieFormat Format() const;
    void SetPlanName(const wxString& name);
    void SetFrameRate(int rate);
    // The film's speed and the movie's rate: FrameRate() is its 18 or 24 (16 and 16 2/3
    // read as 18 there, as earlier versions would play them).
    FilmSpeed Speed() const;
    void SetSpeed(const FilmSpeed& speed);
    void SetFrameCounter(int counter);
    void SetDirCounter(int counter);
    void SetPlanSaved(bool saved);
    void SetFormat(MovieFormat format);
    // The restoration steps chosen for the movie, as the "Restore" key holds them
    // ("stabilize,deflicker"); empty for none.
    wxString Restore() const;
    void SetRestore(const wxString& steps);

    // Empties the state and forgets the plan file, so that a later close-time write can
    // never put reset values into the previous plan's file.
    void ResetPlan();
    // Writes "plan.ini" whole (temporary file next to it, then renamed over it) and sets
    // PlanSaved. False without a plan file or when the write fails.
    bool SavePlanFile();
    // Reads a plan file; false (and nothing changed) when there is no file at path, it is
    // far larger than any plan, or it lacks the plan name and the name cannot be
    // recovered; problem then says why. Damaged entries read as defaults; a missing name
    // is recovered as the plan folder's name when the frame files on disk agree. The
    // counters are then raised past the frame files and capture folders already on
    // disk, so continuing never overwrites a frame.
    bool LoadPlanFile(const wxString& path, wxString* problem = nullptr);
    // Removes capture folders 0 .. DirCounter - 1 (and the source folders in
    // source-keeping mode) with their files; both counters become 0.
    void DeletePlanFrames();
    // What DeleteCombinedFrames left of the plan's frame files.
    struct FramesKept {
        int notInMovie = 0;  // never in the movie
        int notDeleted = 0;  // in the movie, but the deletion failed
    };
    // After a combine: removes exactly the given frame files (those in the finished
    // movie) and their source pictures, then the capture and source folders that are
    // left empty; a folder holding anything else stays. Both counters become 0 only when
    // no capture folder is left.
    FramesKept DeleteCombinedFrames(const std::vector<wxString>& framesInMovie);
    // Empty, too long for its frame file names, or with a character that file names
    // cannot hold: false with the reason.
    static bool CheckPlanName(const wxString& name, wxString& problem);

    // At the start of a capture run (false without a plan file): raises the counters
    // past the files on disk, creates
    // "ImageData" + DirCounter (and "ImageSource" + DirCounter in source-keeping mode),
    // sets g_paths.captureDir (and sourceDir), advances DirCounter (past 999 the folders
    // take four digits and more) and writes the plan file. False when the folder cannot
    // be created.
    bool OpenNextCaptureFolder();
    // After a frame file has been written: advances the frame counter and rewrites the
    // plan file (without waiting for the disk), so a crash loses no count. Returns the
    // new counter, or -1 when the plan file could not be written (the counter still moved)
    // or no frame number was left.
    int FrameSaved();
    // Whether another frame file can still be numbered (the counter is below its limit);
    // at the limit FrameSaved changes nothing and returns -1.
    bool FrameNumberLeft() const;
    // Raises FrameCounter and DirCounter past every "<PlanName>NNNNNNNN.jpg" in the
    // plan's capture folders and past the highest capture folder.
    void RaiseCountersToFiles();

    wxString PlanFolder() const;  // folder of the plan file, empty without one
    wxString CaptureFolder(int number) const;  // PlanFolder + "ImageData" + "%03d"
    wxString SourceFolder(int number) const;   // PlanFolder + "ImageSource" + "%03d"
    static wxString PlanFileIn(const wxString& planFolder);  // planFolder + "plan.ini"
    static wxString CaptureFolderName(int number);
    // Numbers of the "ImageData" folders (three digits or more) in planFolder, ascending.
    static std::vector<int> CaptureFolderNumbers(const wxString& planFolder);
    static wxString SourceFolderName(int number);
    static wxString FrameFileName(const wxString& prefix, int number);  // "%s%08d.jpg"
    // The number n of "<prefix>NNNNNNNN.jpg" (eight or more digits), or -1.
    static long FrameNumberOf(const wxString& fileName, const wxString& prefix);

private:
    bool LoadPlanText(const wxString& path, wxString& problem);
    static bool RecoverPlanName(const wxString& path, wxString& name, wxString& problem);
    int FramesIn(const wxString& folder) const;
    bool WritePlanLocked(bool durable);
    void RaiseCountersLocked();
    wxString PlanFolderLocked() const;

    mutable std::mutex m_lock;
    wxString m_planName;
    FilmSpeed m_speed;
    int m_frameCounter = 0;
    int m_dirCounter = 0;
    bool m_planSaved = false;
    MovieFormat m_format = MovieFormat::kAvi;
    wxString m_restore;
};

namespace Global {
extern CurrentPlan g_plan;
}
