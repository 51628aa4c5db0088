/*
 * Moves a combine's temporary movie files onto their final names in the plan folder, and clears
 * temporaries that a killed combine left there. Place walks the stems "Name", "Name (2)", ...
 * through FilesOf until a stem is free or, for a complete run, holds a movie whose MovieRecord is
 * covered by the new frames. It renames the temporaries onto that stem's Names, deletes old files
 * the new names do not overwrite, and saves a fresh record keyed by stem plus extension.
 * m_keptMovie and m_detail are reset by each Place call and read back afterwards.
 */
#include "movie/MoviePlacement.h"

#include "movie/MovieRecord.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

namespace {
// Highest stem number Place tries: when the count reaches 10000 it stops and reports that no name
// is free.
constexpr int kMaxMovieNumber = 9999;
const char kTemporarySuffix[] = ".tmp";

// "NN.avi": two digits or more, the numbering of split parts.
bool IsPartNumber(const wxString& rest, const wxString& extension)
{
    wxString digits;
    // The text before the extension must be at least two characters that IsNumber accepts, so
    // "07.avi" passes while "7.avi" and ".avi" do not.
    return rest.EndsWith(extension, &digits) && digits.length() >= 2 && digits.IsNumber();
}

// Empty, or the start of an AVI, MP4 or Matroska file: what our writers begin with.
bool BegunByAWriter(const wxString& path)
{
    std::ifstream in(path.fn_str(), std::ios::binary);
    char head[12] = {};
    in.read(head, sizeof head);
    // An empty file reads zero bytes and stops at end of file, so it passes; zero bytes without
    // end of file fails.
    const std::streamsize got = in.gcount();
    if (got == 0)
        return in.eof();
    // A file of 1 to 11 bytes cannot hold any of the signatures checked below and is kept.
    if (got < 12)
        return false;
    // AVI is matched on "RIFF" at offset 0 with "AVI " at 8, MP4 on "ftyp" at offset 4, Matroska
    // on its first four bytes.
    return (std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "AVI ", 4) == 0) ||
           std::memcmp(head + 4, "ftyp", 4) == 0 || std::memcmp(head, "\x1A\x45\xDF\xA3", 4) == 0;
}
}

// The extension is fixed once from the job's format and used for every name built or matched here.
MoviePlacement::MoviePlacement(const CombineJob& job) : m_job(job), m_extension(MovieFormatExtension(job.format)) {}

wxString MoviePlacement::Stem(const wxString& planName, int number)
{
    // Number 1, and anything below it, is the bare plan name; 3 gives "Name (3)".
    return number <= 1 ? planName : planName + wxString::Format(" (%d)", number);
}

bool MoviePlacement::IsLeftover(const wxString& fileName) const
{
    wxString movie, rest;
    // "Name.mp4.tmp" splits into movie "Name.mp4" and rest ".mp4"; a numbered stem leaves a rest
    // like " (2).mp4", which matches neither test below.
    if (!fileName.EndsWith(kTemporarySuffix, &movie) || !movie.StartsWith(m_job.planName, &rest))
        return false;
    // Temporaries of all three formats count, not just the job's own, so a killed run in another
    // format is cleared too.
    for (MovieFormat format : {MovieFormat::kAvi, MovieFormat::kMp4, MovieFormat::kMkv}) {
        if (rest == MovieFormatExtension(format))
            return true;
    }
    // Split AVI parts: "Name03.avi.tmp" leaves rest "03.avi".
    return IsPartNumber(rest, MovieFormatExtension(MovieFormat::kAvi));
}

int MoviePlacement::RemoveLeftovers() const
{
    // Paths are gathered first and removed only after the listing is closed, so the folder is not
    // changed while wxDir walks it.
    wxArrayString leftovers;
    {
        wxLogNull quiet;
        wxDir dir(m_job.planFolder);
        wxString name;
        for (bool more = dir.IsOpened() && dir.GetFirst(&name, wxString("*") + kTemporarySuffix, wxDIR_FILES); more;
             more = dir.GetNext(&name)) {
            const wxString path = wxFileName(m_job.planFolder, name).GetFullPath();
            // Both tests must hold: a .tmp with the right name whose content does not begin like a
            // writer's file is left alone.
            if (IsLeftover(name) && BegunByAWriter(path))
                leftovers.push_back(path);
        }
    }
    int removed = 0;
    for (const wxString& path : leftovers) {
        // A file that cannot be removed is neither counted nor logged.
        if (wxRemoveFile(path)) {
            wxLogStatus("MoviePlacement: %s, left by a combine that did not finish, is removed", path);
            ++removed;
        }
    }
    return removed;
}

// The files (and anything else) standing under the movie's names: "stem.ext", and for
// AVI its parts "stemNN.avi".
std::vector<wxString> MoviePlacement::FilesOf(const wxString& stem) const
{
    std::vector<wxString> files;
    wxLogNull quiet;
    wxDir dir(m_job.planFolder);
    wxString name, rest;
    // Folders and hidden entries are listed too, so a folder named like the movie occupies the
    // stem just as a file does.
    for (bool more = dir.IsOpened() && dir.GetFirst(&name, "*", wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN); more;
         more = dir.GetNext(&name)) {
        if (!name.StartsWith(stem, &rest))
            continue;
        // With stem "Name" and AVI, "Name.avi" and "Name12.avi" match, while "Name (2).avi" leaves
        // rest " (2).avi" and does not.
        if (rest == m_extension || (m_job.format == MovieFormat::kAvi && IsPartNumber(rest, m_extension)))
            files.push_back(wxFileName(m_job.planFolder, name).GetFullPath());
    }
    // Sorting gives a fixed order, which matters because MovieRecord::Stamp depends on file order;
    // front() is then the first by name.
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<wxString> MoviePlacement::Names(const wxString& stem, size_t parts) const
{
    std::vector<wxString> names;
    for (size_t i = 0; i < parts; ++i) {
        // Only a split movie is numbered: 3 parts give "stem00", "stem01", "stem02"; a single part
        // is plain "stem" plus extension.
        const wxString number = parts > 1 ? wxString::Format("%02zu", i) : wxString();
        names.push_back(wxFileName(m_job.planFolder, stem + number + m_extension).GetFullPath());
    }
    return names;
}

bool MoviePlacement::Replaceable(const wxString& stem, const std::vector<wxString>& existing,
                                 const std::vector<wxString>& frames) const
{
    MovieRecord record;
    // A movie with no readable record is never replaceable; with one, CoveredBy must find its
    // files and every frame unchanged.
    return MovieRecord::Load(m_job.planFolder, stem + m_extension, record) &&
           record.CoveredBy(frames, m_job.planName, existing);
}

std::vector<wxString> MoviePlacement::Place(const std::vector<wxString>& temporaries,
                                            const std::vector<wxString>& frames, bool complete)
{
    // Reset on each call so KeptMovie and Detail describe only this placement.
    m_keptMovie.clear();
    m_detail.clear();
    if (temporaries.empty())
        return {};
    int number = 1;
    std::vector<wxString> existing = FilesOf(Stem(m_job.planName, number));
    // An incomplete run never replaces a movie. Example: "Name" holds a movie the frames do not
    // cover and "Name (2)" is free, so the new movie goes to "Name (2)" and m_keptMovie is the
    // first file of "Name".
    while (!existing.empty() && !(complete && Replaceable(Stem(m_job.planName, number), existing, frames))) {
        if (m_keptMovie.empty())
            m_keptMovie = existing.front();
        if (++number > kMaxMovieNumber) {
            m_detail = "no free movie name is left in " + m_job.planFolder;
            return {};
        }
        existing = FilesOf(Stem(m_job.planName, number));
    }
    const wxString stem = Stem(m_job.planName, number);
    const std::vector<wxString> names = Names(stem, temporaries.size());
    std::vector<wxString> placed;
    for (size_t i = 0; i < temporaries.size(); ++i) {
        // A folder under the target name blocks it; otherwise wxRenameFile overwrites an old file
        // there. A part that fails keeps its temporary name, m_detail holds the latest failure,
        // and later parts are still placed.
        if (wxDirExists(names[i]) || !wxRenameFile(temporaries[i], names[i], true)) {
            m_detail = "cannot name the finished movie " + names[i] + "; it is kept as " + temporaries[i];
            continue;
        }
        placed.push_back(names[i]);
    }
    // What is left of the movie this one replaced: parts it does not overwrite.
    for (const wxString& old : existing) {
        // Replacing a 3-part AVI with a 2-part one deletes "Name02.avi"; on a free stem existing
        // is empty and nothing is deleted.
        if (std::find(names.begin(), names.end(), old) == names.end())
            wxRemoveFile(old);
    }
    // The record covers only the parts actually placed. Failing to save it is logged, and the
    // placed files stay.
    if (!placed.empty() && !MovieRecord::Of(placed, frames, m_job.planName).Save(m_job.planFolder, stem + m_extension))
        wxLogStatus("MoviePlacement: %s could not be written", MovieRecord::kFileName);
    if (!m_keptMovie.empty())
        wxLogStatus("MoviePlacement: %s is kept, the new movie would lose frames of it; the new movie is %s",
                    m_keptMovie, placed.empty() ? names.front() : placed.front());
    return placed;
}
