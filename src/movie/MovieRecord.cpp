/*
 * Keeps, per movie key in movies.ini, the frame numbers a movie was made from and two 64-bit
 * stamps: one over those frame files, one over the movie files. Of builds a record when a movie is
 * placed. Save rereads the whole file, replaces that key's group and writes the text back through
 * AtomicFile. Load parses the record again, and CoveredBy recomputes both stamps from the current
 * files to decide whether a later combine may replace the movie. Frame numbers are stored as
 * ranges such as "1-5,8".
 */
#include "movie/MovieRecord.h"

#include "plan/AtomicFile.h"
#include "plan/CurrentPlan.h"

#include <map>
#include <memory>

#include <sys/stat.h>

#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/tokenzr.h>
#include <wx/wfstream.h>

const char* const MovieRecord::kFileName = "movies.ini";

namespace {
constexpr uint64_t kFnvOffset = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;
constexpr long kMaxFrames = 20000000;

// Folds bytes in one at a time, xor then multiply, so the result depends on every byte and on the
// order of calls.
void Mix(uint64_t& hash, const void* bytes, size_t length)
{
    const auto* byte = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < length; ++i)
        hash = (hash ^ byte[i]) * kFnvPrime;
}

wxString RecordPath(const wxString& planFolder)
{
    return wxFileName(planFolder, MovieRecord::kFileName).GetFullPath();
}

// The records file as it is; empty when there is none.
std::unique_ptr<wxFileConfig> OpenRecords(const wxString& planFolder)
{
    wxLogNull quiet;
    const wxString path = RecordPath(planFolder);
    // A missing or unreadable file gives a config built from an empty stream, so Load finds
    // nothing and Save starts a new file.
    if (wxFileName::FileExists(path)) {
        wxFileInputStream in(path);
        if (in.IsOk())
            return std::make_unique<wxFileConfig>(in, wxConvUTF8);
    }
    wxMemoryInputStream nothing("", 0);
    return std::make_unique<wxFileConfig>(nothing, wxConvUTF8);
}

// The frames by number; a number held twice cannot be told apart and counts as none.
std::map<long, wxString> FramesByNumber(const std::vector<wxString>& frames, const wxString& planName)
{
    std::map<long, wxString> byNumber;
    for (const wxString& frame : frames) {
        // Only non-negative numbers are kept; the map orders frames by ascending number.
        const long n = CurrentPlan::FrameNumberOf(wxFileName(frame).GetFullName(), planName);
        if (n >= 0)
            byNumber.emplace(n, frame);
    }
    return byNumber;
}

wxString Hex(uint64_t value)
{
    // Sixteen zero-padded hex digits, read back by Load with ToULongLong in base 16.
    return wxString::Format("%016llx", static_cast<unsigned long long>(value));
}
}

uint64_t MovieRecord::Stamp(const std::vector<wxString>& files)
{
    uint64_t hash = kFnvOffset;
    for (const wxString& file : files) {
        const std::string name = wxFileName(file).GetFullName().utf8_string();
        // The terminating zero byte is mixed in too, so "ab" then "c" stamps differently from "a"
        // then "bc"; only the file name enters, not its folder.
        Mix(hash, name.data(), name.size() + 1);
        struct stat info {};
        if (stat(file.fn_str(), &info) != 0) {
            // A file stat cannot read adds a single "-" in place of its size and times.
            Mix(hash, "-", 1);
            continue;
        }
        // Size, then modification seconds and nanoseconds, as three 64-bit values in the machine's
        // byte order.
        const int64_t values[] = {static_cast<int64_t>(info.st_size), static_cast<int64_t>(info.st_mtim.tv_sec),
                                  static_cast<int64_t>(info.st_mtim.tv_nsec)};
        Mix(hash, values, sizeof values);
    }
    return hash;
}

// Merges runs of consecutive numbers: {1,2,3,5,7,8} becomes "1-3,5,7-8". Input is expected
// ascending, as Of builds it.
wxString MovieRecord::Ranges(const std::vector<long>& numbers)
{
    wxString text;
    for (size_t i = 0; i < numbers.size();) {
        size_t j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1)
            ++j;
        text += (text.empty() ? "" : ",") + wxString::Format("%ld", numbers[i]);
        if (j > i)
            text += wxString::Format("-%ld", numbers[j]);
        i = j + 1;
    }
    return text;
}

// Reverses Ranges: "1-3,5" gives 1,2,3,5. A token that is not a non-negative number, or a pair
// with last below first, fails the whole parse.
bool MovieRecord::ParseRanges(const wxString& text, std::vector<long>& numbers)
{
    numbers.clear();
    wxStringTokenizer ranges(text, ",");
    while (ranges.HasMoreTokens()) {
        const wxString range = ranges.GetNextToken();
        long first = 0, last = 0;
        const wxString lastText = range.AfterFirst('-');
        if (!range.BeforeFirst('-').ToLong(&first) || first < 0)
            return false;
        if (lastText.empty())
            last = first;
        else if (!lastText.ToLong(&last) || last < first)
            return false;
        // A damaged record never asks for more numbers than any film has frames.
        if (last - first >= kMaxFrames - static_cast<long>(numbers.size()))
            return false;
        for (long n = first; n <= last; ++n)
            numbers.push_back(n);
    }
    return true;
}

MovieRecord MovieRecord::Of(const std::vector<wxString>& movieFiles, const std::vector<wxString>& frames,
                            const wxString& planName)
{
    MovieRecord record;
    std::vector<wxString> ordered;
    // Numbered frames are stamped in ascending number, the same order CoveredBy rebuilds from
    // m_frames.
    for (const auto& [n, frame] : FramesByNumber(frames, planName)) {
        record.m_frames.push_back(n);
        ordered.push_back(frame);
    }
    record.m_frameStamp = Stamp(ordered);
    record.m_movieStamp = Stamp(movieFiles);
    return record;
}

bool MovieRecord::CoveredBy(const std::vector<wxString>& frames, const wxString& planName,
                            const std::vector<wxString>& movieFiles) const
{
    // The movie files must stamp as when the record was made: a renamed, resized or retouched file
    // fails.
    if (Stamp(movieFiles) != m_movieStamp)
        return false;
    const std::map<long, wxString> byNumber = FramesByNumber(frames, planName);
    std::vector<wxString> ordered;
    // Every recorded number must be among the new frames, though extra new frames are allowed. The
    // frame stamp over the matches then catches any changed frame file.
    for (long n : m_frames) {
        const auto found = byNumber.find(n);
        if (found == byNumber.end())
            return false;
        ordered.push_back(found->second);
    }
    return Stamp(ordered) == m_frameStamp;
}

bool MovieRecord::Load(const wxString& planFolder, const wxString& key, MovieRecord& record)
{
    const std::unique_ptr<wxFileConfig> records = OpenRecords(planFolder);
    const wxString group = "/" + key + "/";
    wxString frames, frameStamp, movieStamp;
    wxULongLong_t value = 0;
    // All three entries must read and parse; on failure record may already hold the parsed frame
    // numbers.
    if (!records->Read(group + "Frames", &frames) || !ParseRanges(frames, record.m_frames) ||
        !records->Read(group + "FrameStamp", &frameStamp) || !frameStamp.ToULongLong(&value, 16))
        return false;
    record.m_frameStamp = value;
    if (!records->Read(group + "MovieStamp", &movieStamp) || !movieStamp.ToULongLong(&value, 16))
        return false;
    record.m_movieStamp = value;
    return true;
}

bool MovieRecord::Save(const wxString& planFolder, const wxString& key) const
{
    const std::unique_ptr<wxFileConfig> records = OpenRecords(planFolder);
    const wxString group = "/" + key + "/";
    // Only this key's group is replaced, so other movies' records in the file are kept.
    records->DeleteGroup(group);
    records->Write(group + "Frames", Ranges(m_frames));
    records->Write(group + "FrameStamp", Hex(m_frameStamp));
    records->Write(group + "MovieStamp", Hex(m_movieStamp));
    wxMemoryOutputStream text;
    if (!records->Save(text, wxConvUTF8))
        return false;
    const wxStreamBuffer* buffer = text.GetOutputStreamBuffer();
    // GetIntPosition is the number of bytes the config wrote into the memory stream.
    return AtomicFile::Write(RecordPath(planFolder), buffer->GetBufferStart(), buffer->GetIntPosition(), true);
}
