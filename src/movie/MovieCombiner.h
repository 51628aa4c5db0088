// The combine engine of the movie page, shared with the command line: finds a plan's
// frame files, checks the disk, and combines the frames into a movie of the job's format:
// MJPEG AVI (split into parts when asked), H.264 MP4 or lossless FFV1 MKV. It has no window; the caller shows progress and asks the
// disk-full question through CombineCallbacks.
#pragma once

#include "movie/CombineCallbacks.h"
#include "movie/CombineJob.h"
#include "movie/CombineResult.h"

#include <cstdint>
#include <memory>
#include <vector>

#include <wx/string.h>

class FrameRestorer;
class FrameRestoration;
class MovieFrameComposer;
class MovieWriter;

class MovieCombiner {
public:
    static constexpr uint64_t kMinFreeBytes = 2ull << 30;  // before a combine starts
    static constexpr uint64_t kFreeFactor = 5;              // free space per frame, times its size
    static const char* const kDiskFullQuestion;             // "Disk is full. Do you want to continue?"
    static const char* const kNotEnoughSpaceMessage;        // the CheckCombineSpace message

    explicit MovieCombiner(const CombineJob& job, CombineCallbacks callbacks = {});
    ~MovieCombiner();

    // Folder number (0 .. DirCounter - 1) whose "ImageData" folder holds frame n, with its
    // path; -1 and empty text when none does. The first folder that holds it wins.
    int LocateFrame(int n, wxString& path) const;
    // Frames numbered more than this beyond the one before them are strays, not film.
    static constexpr int kMaxFrameGap = 1000000;

    // One entry per frame from 0 up to the last frame file on disk (at most FrameCounter
    // - 1): its path, or empty text when missing. A counter beyond the files on disk
    // (damaged or stale) lists no more than the disk holds; MissingAfterList says how many.
    // Frame files after a gap of more than kMaxFrameGap numbers are left out (a stray
    // file must not make a list of a thousand million entries); FramesBeyond counts them.
    const std::vector<wxString>& BuildFrameList();
    int MissingAfterList() const { return m_missingAfterList; }
    int FramesBeyond() const { return m_framesBeyond; }
    const std::vector<wxString>& FrameList() const { return m_frameList; }
    // Sum of the sizes of the listed frame files.
    uint64_t FramesSize() const;

    // False when the plan folder's volume has less than 2 GiB free (unknown counts as enough).
    bool CheckCombineSpace() const;
    // Combines the frame list (built first when empty) into width x height movies of the
    // job's format; 0 x 0 is the size of the first readable frame (even numbers for MP4),
    // where frames of that size keep their pixels and others are fitted in.
    // True only when every readable frame went into finished movie files.
    bool Combine(int width, int height);
    // The same; kept for callers from before there was more than one format.
    bool CombineToAvi(int width, int height) { return Combine(width, height); }
    const CombineResult& Result() const { return m_result; }

    // The unnumbered movie path: plan folder + PlanName + ".avi", ".mp4" or ".mkv".
    wxString OutputPath() const;

private:
    bool FreeSpace(uint64_t& bytes) const;
    bool Progress(int frame) const;
    bool WaitForSpace(uint64_t frameBytes) const;
    bool AnyFrameExists() const;
    bool FirstFrameSize(wxSize& size) const;
    // The analysis of the job's restoration, before any movie file exists; false (and
    // the outcome set) when it was stopped.
    bool PrepareRestoration(std::unique_ptr<FrameRestoration>& restoration);
    void WriteFrames(MovieFrameComposer& composer, MovieWriter& writer, const FrameRestorer* restorer);
    void DiscardEmptyMovie();
    void PlaceMovies(const std::vector<wxString>& temporaries);
    void Finish(CombineResult::Outcome outcome, const wxString& detail);

    CombineJob m_job;
    CombineCallbacks m_callbacks;
    std::vector<wxString> m_frameList;
    int m_missingAfterList = 0;
    int m_framesBeyond = 0;
    wxString m_firstBeyond;
    CombineResult m_result;
};
