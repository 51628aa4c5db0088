/*
 * Writes a combine's frames as one or more AVI parts under temporary names. Open creates the
 * unnumbered part; each Add first asks NextPartDue whether the open part is done, and if so
 * ClosePart finishes it and records its temporary path in m_movies, then OpenPart starts the next
 * numbered part. For plan name "Roll" the parts are Roll.avi.tmp, Roll01.avi.tmp, Roll02.avi.tmp.
 * Every failure leaves its reason in m_detail.
 */
#include "movie/SplitMovieWriter.h"

#include "image/STImage.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

// The job's file ceiling must match the AVI writer's 32-bit limit, or NextPartDue could let a
// frame through that AddVideoFrame then refuses.
static_assert(CombineJob::kAviMaxFileBytes == STAVIFile::kMaxFileBytes);

SplitMovieWriter::SplitMovieWriter(const CombineJob& job) : m_job(job) {}

wxString SplitMovieWriter::MoviePath(const wxString& folder, const wxString& name, int part)
{
    const wxString file = part < 0 ? name + ".avi" : name + wxString::Format("%02d", part) + ".avi";
    return wxFileName(folder, file).GetFullPath();
}

wxString SplitMovieWriter::TemporaryPath(const wxString& path)
{
    return path + ".tmp";
}

bool SplitMovieWriter::OpenPart(const wxString& path)
{
    // A folder in the movie's place would only show when the finished part is renamed.
    if (wxDirExists(path) || !m_movie.OpenMovie(TemporaryPath(path))) {
        // Removes whatever is at the temporary path when the part cannot be started.
        wxRemoveFile(TemporaryPath(path));
        m_detail = "cannot create " + path;
        return false;
    }
    m_partPath = path;
    const FilmSpeed::Fraction rate = m_job.speed.Movie();
    // The rate is passed as a fraction, so 16 2/3 goes in as 50 / 3.
    m_movie.SetMovieFormat(STAVIFile::kCodecMjpg, m_job.width, m_job.height, rate.num, rate.den);
    return true;
}

bool SplitMovieWriter::Prepare(const STImage& picture, std::vector<uint8_t>& frame, std::string* problem) const
{
    return picture.EncodeJpeg(frame, m_job.jpegQuality, false, problem) && !frame.empty();
}

bool SplitMovieWriter::Open()
{
    m_part = 0;
    m_movies.clear();
    return OpenPart(MoviePath(m_job.planFolder, m_job.planName, -1));
}

bool SplitMovieWriter::ClosePart()
{
    // With no part open there is nothing to finish, so a second Close, or one after a failed
    // OpenPart, still returns true.
    if (!m_movie.IsOpen())
        return true;
    const wxString temporary = m_movie.Path();
    if (!m_movie.CloseMovie()) {
        wxRemoveFile(temporary);
        m_detail = "writing " + m_partPath + " failed";
        return false;
    }
    m_movies.push_back(temporary);
    return true;
}

bool SplitMovieWriter::Close()
{
    return ClosePart();
}

bool SplitMovieWriter::NextPartDue(uint32_t length) const
{
    // An empty part always takes the frame, so every part holds at least one frame.
    if (m_movie.FrameCount() == 0)
        return false;
    const int64_t position = m_movie.Position();
    // A splitLimit of 0 means no limit; position is -1 for a closed file. The test comes before
    // the frame, so a part can pass the limit by one frame and its index.
    if (m_job.splitLimit > 0 && position >= 0 && static_cast<uint64_t>(position) >= m_job.splitLimit)
        return true;
    return m_movie.FinishedLengthWith(length) > m_job.fileCeiling;
}

bool SplitMovieWriter::StartNextPart()
{
    if (!ClosePart())
        return false;
    // m_part starts at 0 for the unnumbered file, so the first numbered part is 01.
    ++m_part;
    return OpenPart(MoviePath(m_job.planFolder, m_job.planName, m_part));
}

bool SplitMovieWriter::Add(const uint8_t* data, uint32_t length)
{
    if (NextPartDue(length) && !StartNextPart())
        return false;
    if (!m_movie.AddVideoFrame(data, length, true)) {
        m_detail = "writing " + m_partPath + " failed";
        return false;
    }
    return true;
}
