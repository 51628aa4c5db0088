/*
 * Runs one combine of a plan's frame files into movie files. BuildFrameList maps frame numbers to
 * files across every capture folder. Combine then takes the plan lock, removes leftovers, settles
 * the output size, optionally analyses restoration, opens a MovieWriter, feeds it through
 * WriteFrames, closes it and places the files. Outcomes collect in m_result, where Finish replaces
 * only kDone, so the first failure's reason is the one kept. Free space comes from the caller's
 * freeSpace callback when one is given, otherwise from wxWidgets, and an unknown amount never
 * stops the combine.
 */
#include "movie/MovieCombiner.h"

#include "movie/CombinePipeline.h"
#include "movie/FrameRestoration.h"
#include "movie/MoviePlacement.h"
#include "movie/MovieFrameComposer.h"
#include "movie/MovieWriter.h"
#include "image/STImage.h"
#include "plan/CurrentPlan.h"
#include "plan/PlanLock.h"

#include <algorithm>
#include <map>
#include <memory>

#include <wx/dir.h>

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/utils.h>

const char* const MovieCombiner::kDiskFullQuestion = wxTRANSLATE("Disk is full. Do you want to continue?");
const char* const MovieCombiner::kNotEnoughSpaceMessage =
    wxTRANSLATE("Your disk space is not enough to combine frame to movie, \nPlease clean your disk more than 2G bytes!");

namespace {
// False when the free space cannot be read, which the callers treat as unknown rather than as
// full.
bool ToolkitFreeSpace(const wxString& folder, uint64_t& bytes)
{
    wxDiskspaceSize_t total = 0, free = 0;
    if (!wxGetDiskSpace(folder, &total, &free) || free < 0)
        return false;
    bytes = static_cast<uint64_t>(free.GetValue());
    return true;
}

// Frame 42 of plan "Roll" is "Roll00000042.jpg"; numbers past eight digits just print longer.
wxString FrameFileName(const wxString& planName, int n)
{
    return planName + wxString::Format("%08d", n) + ".jpg";
}

// Folder 7 is "ImageData007".
wxString CaptureFolderName(int folder)
{
    return wxString::Format("ImageData%03d", folder);
}

// Every capture folder on disk, whatever the plan's folder counter says: an older
// version wrapped it from 999 to 0.
std::vector<int> CaptureFolders(const CombineJob& job)
{
    return CurrentPlan::CaptureFolderNumbers(job.planFolder);
}
}

MovieCombiner::MovieCombiner(const CombineJob& job, CombineCallbacks callbacks)
    : m_job(job), m_callbacks(std::move(callbacks))
{
}

MovieCombiner::~MovieCombiner() = default;

wxString MovieCombiner::OutputPath() const
{
    return MovieWriter::MoviePath(m_job);
}

// The folders are tried in the order CaptureFolders gives, and the search stops at the first that
// holds the file.
int MovieCombiner::LocateFrame(int n, wxString& path) const
{
    const wxString name = FrameFileName(m_job.planName, n);
    for (int folder : CaptureFolders(m_job)) {
        wxFileName candidate(m_job.planFolder, name);
        candidate.AppendDir(CaptureFolderName(folder));
        if (candidate.FileExists()) {
            path = candidate.GetFullPath();
            return folder;
        }
    }
    path.clear();
    return -1;
}

// The plan's frame files below the counter, by number; the first folder holding a
// number wins. One pass over the folders, whatever the counter says.
std::map<int, wxString> FramesOnDisk(const CombineJob& job)
{
    std::map<int, wxString> frames;
    for (int folder : CaptureFolders(job)) {
        wxFileName folderName(job.planFolder, "");
        folderName.AppendDir(CaptureFolderName(folder));
        wxDir dir(folderName.GetPath());
        wxString name;
        // A folder that cannot be opened adds nothing. A name counts only when it prints back
        // exactly as FrameFileName of its number, and emplace keeps the file from the first folder
        // that has that number.
        for (bool more = dir.IsOpened() && dir.GetFirst(&name, "*.jpg", wxDIR_FILES); more;
             more = dir.GetNext(&name)) {
            const long n = CurrentPlan::FrameNumberOf(name, job.planName);
            if (n >= 0 && n < job.frameCounter && FrameFileName(job.planName, static_cast<int>(n)) == name)
                frames.emplace(static_cast<int>(n), wxFileName(folderName.GetPath(), name).GetFullPath());
        }
    }
    return frames;
}

const std::vector<wxString>& MovieCombiner::BuildFrameList()
{
    m_frameList.clear();
    m_framesBeyond = 0;
    m_firstBeyond.clear();
    std::map<int, wxString> frames = FramesOnDisk(m_job);
    // The numbers come in ascending order; end is one past the last kept frame.
    int end = 0;
    for (auto frame = frames.begin(); frame != frames.end(); ++frame) {
        // With files 0, 1, 5 and 2000010, end is 6 when 2000010 comes up. 2000010 - 6 reaches
        // kMaxFrameGap, so that file and all after it are counted in m_framesBeyond, the first is
        // remembered, and they are dropped, leaving a list of 6 entries.
        if (frame->first - end >= kMaxFrameGap) {
            m_framesBeyond = static_cast<int>(std::distance(frame, frames.end()));
            m_firstBeyond = frame->second;
            frames.erase(frame, frames.end());
            break;
        }
        end = frame->first + 1;
    }
    // A number without a file keeps an empty path, which WriteFrames counts as missing.
    m_frameList.resize(static_cast<size_t>(end));
    for (const auto& [n, path] : frames)
        m_frameList[static_cast<size_t>(n)] = path;
    // A stray file raises the plan's counter when the plan is read: it says nothing then.
    m_missingAfterList = m_framesBeyond > 0 ? 0 : std::max(m_job.frameCounter, 0) - end;
    return m_frameList;
}

uint64_t MovieCombiner::FramesSize() const
{
    uint64_t total = 0;
    // A missing file, or one whose size cannot be read, adds nothing to the sum.
    for (const wxString& path : m_frameList) {
        if (!path.empty() && wxFileExists(path)) {
            const wxULongLong size = wxFileName::GetSize(path);
            if (size != wxInvalidSize)
                total += size.GetValue();
        }
    }
    return total;
}

bool MovieCombiner::FreeSpace(uint64_t& bytes) const
{
    return m_callbacks.freeSpace ? m_callbacks.freeSpace(m_job.planFolder, bytes)
                                 : ToolkitFreeSpace(m_job.planFolder, bytes);
}

bool MovieCombiner::CheckCombineSpace() const
{
    uint64_t free = 0;
    // Unknown free space passes; otherwise at least kMinFreeBytes (2 GiB) must be free.
    return !FreeSpace(free) || free >= kMinFreeBytes;
}

bool MovieCombiner::Progress(int frame) const
{
    // With no progress callback the combine always goes on; a false answer from the callback
    // aborts it.
    return !m_callbacks.progress || m_callbacks.progress(frame, static_cast<int>(m_frameList.size()));
}

bool MovieCombiner::WaitForSpace(uint64_t frameBytes) const
{
    uint64_t free = 0;
    // Waits until more than five times the bytes about to be written are free, asking the caller
    // on each round: a 300 KB JPEG written twice needs over 3 MB. Unknown space ends the wait, and
    // a missing callback or a "no" gives up.
    while (FreeSpace(free) && free <= kFreeFactor * frameBytes) {
        if (!m_callbacks.continueWhenDiskFull || !m_callbacks.continueWhenDiskFull())
            return false;
    }
    return true;
}

bool MovieCombiner::AnyFrameExists() const
{
    for (const wxString& path : m_frameList) {
        if (!path.empty() && wxFileExists(path))
            return true;
    }
    return false;
}

void MovieCombiner::Finish(CombineResult::Outcome outcome, const wxString& detail)
{
    // Only the first outcome after the combine started is kept, so a later failure, such as one
    // from Close, leaves the earlier reason in place.
    if (m_result.outcome == CombineResult::Outcome::kDone) {
        m_result.outcome = outcome;
        m_result.detail = detail;
    }
}

bool MovieCombiner::PrepareRestoration(std::unique_ptr<FrameRestoration>& restoration)
{
    restoration = std::make_unique<FrameRestoration>(m_frameList, m_job.restore);
    std::string note;
    const bool ready = restoration->Prepare(m_job.planFolder, m_callbacks.progress, note);
    // The note is logged whether or not the analysis finished.
    if (!note.empty())
        wxLogStatus("MovieCombiner: restoration analysed again: %s", note);
    if (!ready) {
        // Never a movie from half an analysis: the next combine analyses again.
        m_result.outcome = CombineResult::Outcome::kAborted;
        m_result.detail = "aborted";
    }
    return ready;
}

void MovieCombiner::WriteFrames(MovieFrameComposer& composer, MovieWriter& writer, const FrameRestorer* restorer)
{
    // One Next call is made per listed frame, giving that frame's JPEG or false when it yielded
    // none.
    CombinePipeline frames(composer, writer, m_frameList, m_job.threads, restorer);
    std::vector<uint8_t> jpeg;
    for (int j = 0; j < static_cast<int>(m_frameList.size()); ++j) {
        if (!Progress(j))
            return Finish(CombineResult::Outcome::kAborted, "aborted");
        if (!frames.Next(jpeg)) {
            // Every failed frame counts as skipped; one with no file on disk also counts as
            // missing.
            ++m_result.framesSkipped;
            if (m_frameList[static_cast<size_t>(j)].empty())
                ++m_result.framesMissing;
            continue;
        }
        // Converted to a faster rate, a film frame is shown once or twice, evenly spread.
        const int repeats = m_job.speed.Repeats(m_result.framesWritten);
        // Space is checked for all repeats of the frame at once, before any of them is written.
        if (!WaitForSpace(jpeg.size() * static_cast<size_t>(repeats)))
            return Finish(CombineResult::Outcome::kDiskFull, kDiskFullQuestion);
        for (int r = 0; r < repeats; ++r)
            if (!writer.Add(jpeg.data(), static_cast<uint32_t>(jpeg.size())))
                return Finish(CombineResult::Outcome::kWriteFailed, writer.Detail());
        ++m_result.framesWritten;
        // Each source file is listed once, however many times it was repeated.
        m_result.framesInMovie.push_back(m_frameList[static_cast<size_t>(j)]);
    }
}

// Not one frame went in (none could be read, or the combine stopped before the first): an
// empty movie would pass for a made one, and players refuse it.
void MovieCombiner::DiscardEmptyMovie()
{
    // Every file the writer made is removed and forgotten, so nothing is placed; an earlier
    // failure keeps its own outcome and detail.
    for (const wxString& movie : m_result.movies)
        wxRemoveFile(movie);
    m_result.movies.clear();
    m_result.framesInMovie.clear();
    if (m_result.Succeeded()) {
        m_result.outcome = CombineResult::Outcome::kNoFrames;
        m_result.detail = "no frame file could be read";
    }
}

void MovieCombiner::PlaceMovies(const std::vector<wxString>& temporaries)
{
    // Placement turns the writer's temporary files into their final names and is told whether the
    // combine has succeeded; any problem it reports becomes a write failure unless one was
    // recorded earlier.
    MoviePlacement placement(m_job);
    m_result.movies = placement.Place(temporaries, m_result.framesInMovie, m_result.Succeeded());
    m_result.keptMovie = placement.KeptMovie();
    if (!placement.Detail().empty())
        Finish(CombineResult::Outcome::kWriteFailed, placement.Detail());
}

// The size of the first frame file that decodes.
bool MovieCombiner::FirstFrameSize(wxSize& size) const
{
    STImage image;
    for (const wxString& path : m_frameList) {
        if (!path.empty() && image.LoadJpeg(path)) {
            size = wxSize(image.width, image.height);
            return true;
        }
    }
    return false;
}

bool MovieCombiner::Combine(int width, int height)
{
    // The previous run's result is cleared, but a frame list that is already built is kept and
    // reused.
    m_result = CombineResult{};
    m_job.width = width;
    m_job.height = height;
    // These early returns set only the detail and leave the outcome as CombineResult starts it.
    if (m_job.frameCounter <= 0) {
        m_result.detail = "the plan has no frames";
        return false;
    }
    // The lock is held until Combine returns, so it covers leftover removal, writing and placing.
    PlanLock lock;
    wxString problem;
    if (!lock.Acquire(m_job.planFolder, problem)) {
        m_result.outcome = CombineResult::Outcome::kPlanInUse;
        m_result.detail = problem;
        wxLogStatus("MovieCombiner: %s", problem);
        return false;
    }
    // Under the lock no other combine of the plan runs: what a killed one left can go.
    MoviePlacement(m_job).RemoveLeftovers();
    if (m_frameList.empty())
        BuildFrameList();
    m_result.framesNotOnDisk = m_missingAfterList;
    m_result.framesBeyond = m_framesBeyond;
    m_result.firstBeyond = m_firstBeyond;
    if (!AnyFrameExists()) {
        m_result.detail = "no frame file was found";
        return false;
    }
    wxSize ownSize;
    if (CombineJob::IsOriginalSize(width, height)) {
        if (!FirstFrameSize(ownSize)) {
            m_result.detail = "no frame file could be read";
            return false;
        }
        // H.264 in 4:2:0 wants even sizes: the odd last column or row is left out.
        const int even = m_job.format == MovieFormat::kMp4 ? ~1 : ~0;
        // For MP4 a 1921 x 1081 frame gives a 1920 x 1080 movie; other formats keep the size, and
        // neither side goes below 2.
        m_job.width = std::max(ownSize.x & even, 2);
        m_job.height = std::max(ownSize.y & even, 2);
    }
    std::unique_ptr<FrameRestoration> restoration;
    // Restoration is analysed before the writer opens, so a stopped analysis leaves no movie file
    // behind.
    if (m_job.restore.Any() && !PrepareRestoration(restoration))
        return false;
    MovieFrameComposer composer(m_job.width, m_job.height, m_job.jpegQuality, ownSize);
    const std::unique_ptr<MovieWriter> writer = MovieWriter::ForJob(m_job);
    if (!composer.Ready() || !writer->Open()) {
        m_result.outcome = CombineResult::Outcome::kCannotCreate;
        // A composer without a canvas is reported first; otherwise the writer's detail says why it
        // could not open.
        m_result.detail = composer.Ready() ? writer->Detail() : wxString("no memory for the output picture");
        wxLogStatus("MovieCombiner: %s", m_result.detail);
        return false;
    }
    // From here on Finish can record an outcome, since it replaces only kDone.
    m_result.outcome = CombineResult::Outcome::kDone;
    WriteFrames(composer, *writer, restoration ? &restoration->Restorer() : nullptr);
    if (!writer->Close())
        Finish(CombineResult::Outcome::kWriteFailed, writer->Detail());
    // Closing after a failed write says what of the movie was kept.
    if (m_result.outcome == CombineResult::Outcome::kWriteFailed)
        m_result.detail = writer->Detail();
    m_result.movies = writer->Movies();
    // After a discard m_result.movies is empty, so placement has nothing to place.
    if (m_result.framesWritten == 0)
        DiscardEmptyMovie();
    PlaceMovies(m_result.movies);
    if (!m_result.Succeeded())
        wxLogStatus("MovieCombiner: %s", m_result.detail);
    // True only when no step recorded a failure.
    return m_result.Succeeded();
}
