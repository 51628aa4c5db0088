/*
 * Builds, keeps and reloads the per-frame measurements of a sequence. Make runs one FrameMeasurer
 * over the frames in order, giving Missing to any frame that fails to load. SourceKey hashes the
 * frame list so that a stored file can be matched to its frames. Save and Load write and check,
 * line by line and in one order, a header with kVersion, the source key, the frame count, one line
 * per frame and "end"; any mismatch rejects the whole file. LoadOrMake joins these, and Scenes and
 * Cuts derive scene numbering from the valid and cut flags.
 */
#include "restore/RestoreAnalysis.h"

#include "restore/FrameMeasurer.h"
#include "plan/AtomicFile.h"

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <wx/filefn.h>
#include <wx/filename.h>

namespace {

const char* const kHeader = "kadrix restore analysis";

// Xors each byte into the hash, then multiplies; the result depends on the order of the parts.
void Mix(uint64_t& hash, const std::string& bytes)
{
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    hash ^= 0xff;  // keeps "ab","c" apart from "a","bc"
    hash *= 1099511628211ull;
}

// ParseFrame reads these same fields in this same order, so the two must change together.
std::string FrameLine(int n, const FrameStats& f)
{
    char line[400];
    std::snprintf(line, sizeof line,
                  "%d %d %d %d %d %.4f %.4f %.4f %.4f %.1f %.1f %.1f %.1f %.1f %.1f %.6f %.6f %.6f %.6f %.6f %.6f %.5f %.5f %.6f", n,
                  f.valid ? 1 : 0,
                  f.cut ? 1 : 0, f.width, f.height, f.level, f.mean[0], f.mean[1], f.mean[2], f.low[0], f.low[1],
                  f.low[2], f.high[0], f.high[1], f.high[2], f.density[0], f.density[1], f.density[2], f.detail[0], f.detail[1], f.detail[2], f.dx, f.dy,
                  f.light);
    return line;
}

bool ParseFrame(const std::string& line, int expected, FrameStats& f)
{
    std::istringstream in(line);
    int n = -1, valid = 0, cut = 0;
    in >> n >> valid >> cut >> f.width >> f.height >> f.level >> f.mean[0] >> f.mean[1] >> f.mean[2] >> f.low[0] >>
        f.low[1] >> f.low[2] >> f.high[0] >> f.high[1] >> f.high[2] >> f.density[0] >> f.density[1] >> f.density[2] >>
        f.detail[0] >> f.detail[1] >> f.detail[2] >> f.dx >> f.dy >> f.light;
    std::string extra;
    // Rejects a failed read, any leftover token, a frame number out of sequence, or flags other
    // than 0 and 1.
    if (!in || (in >> extra) || n != expected || valid < 0 || valid > 1 || cut < 0 || cut > 1)
        return false;
    f.valid = valid == 1;
    f.cut = cut == 1;
    // A move as large as the picture, or a level out of range, is no measurement of ours.
    const auto inRange = [](double v, double limit) { return v >= -limit && v <= limit; };
    bool sane = inRange(f.dx, f.width) && inRange(f.dy, f.height) && inRange(f.level, 255) && inRange(f.light, 10) && f.width >= 0 &&
                f.height >= 0;
    for (int c = 0; c < 3; ++c)
        sane = sane && inRange(f.mean[c], 255) && inRange(f.low[c], 255) && inRange(f.high[c], 255) &&
               inRange(f.density[c], 3) && inRange(f.detail[c], 3);
    // A valid frame needs a positive size; a missing one may be 0x0.
    return sane && (!f.valid || (f.width > 0 && f.height > 0));
}

}  // namespace

const char* const RestoreAnalysis::kFileName = "restore-analysis.txt";

bool RestoreAnalysis::Make(int count, const FrameLoader& loader, const Progress& progress)
{
    // Cleared first, so a stopped run leaves the analysis empty rather than keeping the old one.
    m_frames.clear();
    std::vector<FrameStats> frames;
    frames.reserve(static_cast<size_t>(std::max(count, 0)));
    FrameMeasurer measurer;
    STImage picture;
    for (int n = 0; n < count; ++n) {
        // One picture is reused for every frame, and a failed load still advances the measurer, so
        // the next frame starts a new scene.
        frames.push_back(loader(n, picture, nullptr) ? measurer.Measure(picture) : measurer.Missing());
        if (progress && !progress(n + 1, count))
            return false;
    }
    m_frames = std::move(frames);
    return true;
}

uint64_t RestoreAnalysis::SourceKey(const std::vector<wxString>& frames)
{
    // Every path is mixed in; size and modification time are added only for an existing file, with
    // an unreadable size counted as 0.
    uint64_t hash = 14695981039346656037ull;
    for (const wxString& path : frames) {
        Mix(hash, path.utf8_string());
        if (path.empty() || !wxFileExists(path))
            continue;
        const wxULongLong size = wxFileName::GetSize(path);
        Mix(hash, std::to_string(size == wxInvalidSize ? 0 : size.GetValue()));
        Mix(hash, std::to_string(static_cast<long long>(wxFileModificationTime(path))));
    }
    return hash;
}

bool RestoreAnalysis::Save(const wxString& path) const
{
    std::string text = std::string(kHeader) + " " + std::to_string(kVersion) + "\n";
    text += "source " + std::to_string(m_source) + "\n";
    text += "frames " + std::to_string(m_frames.size()) + "\n";
    for (size_t n = 0; n < m_frames.size(); ++n)
        text += FrameLine(static_cast<int>(n), m_frames[n]) + "\n";
    text += "end\n";
    return AtomicFile::Write(path, text.data(), text.size(), false);
}

bool RestoreAnalysis::Load(const wxString& path, uint64_t source, std::string& problem)
{
    // Cleared first, so every false return leaves no frames, and m_source changes only on success.
    m_frames.clear();
    std::ifstream in(path.fn_str());
    if (!in) {
        problem.clear();  // none made yet: nothing to say
        return false;
    }
    std::string line, word;
    uint64_t fileSource = 0;
    long long count = -1;
    if (!std::getline(in, line) || line != std::string(kHeader) + " " + std::to_string(kVersion)) {
        problem = "the analysis file is of another version or damaged";
        return false;
    }
    // The count is capped before the frames vector is sized from it.
    if (!std::getline(in, line) || std::sscanf(line.c_str(), "source %" SCNu64, &fileSource) != 1 ||
        !std::getline(in, line) || std::sscanf(line.c_str(), "frames %lld", &count) != 1 || count < 0 ||
        count > 100000000) {
        problem = "the analysis file is damaged";
        return false;
    }
    // Checked after the header, so a file of other frames is reported as changed, not damaged.
    if (fileSource != source) {
        problem = "the frames have changed since the analysis";
        return false;
    }
    std::vector<FrameStats> frames(static_cast<size_t>(count));
    for (long long n = 0; n < count; ++n) {
        if (!std::getline(in, line) || !ParseFrame(line, static_cast<int>(n), frames[static_cast<size_t>(n)])) {
            problem = "the analysis file is damaged at frame " + std::to_string(n);
            return false;
        }
    }
    // Requires "end" and nothing after it, so a file with extra lines after "end" is rejected.
    if (!std::getline(in, line) || line != "end" || std::getline(in, line)) {
        problem = "the analysis file is incomplete or damaged";
        return false;
    }
    m_frames = std::move(frames);
    m_source = source;
    return true;
}

bool RestoreAnalysis::LoadOrMake(const wxString& path, const std::vector<wxString>& frames,
                                 const FrameLoader& loader, const Progress& progress, std::string& note)
{
    const uint64_t source = SourceKey(frames);
    note.clear();
    // Even with a matching key, the frame count must equal the number of paths.
    if (Load(path, source, note) && Count() == static_cast<int>(frames.size()))
        return true;
    // A stopped Make returns false with no frames, and nothing is saved.
    if (!Make(static_cast<int>(frames.size()), loader, progress))
        return false;
    m_source = source;
    // A failed save still returns true; its note follows any reason the file was not loaded.
    if (!Save(path))
        note += (note.empty() ? "" : "; ") + std::string("the analysis could not be kept");
    return true;
}

std::vector<int> RestoreAnalysis::Scenes() const
{
    // Example: with valid flags 1,1,0,1 and a cut on frame 1, the scenes come out as 0, 1, -1, 2.
    std::vector<int> scenes(m_frames.size(), -1);
    int scene = -1;
    // Starts true, so the first valid frame opens scene 0 even without a cut.
    bool boundary = true;
    for (size_t n = 0; n < m_frames.size(); ++n) {
        const FrameStats& f = m_frames[n];
        if (!f.valid) {
            boundary = true;
            continue;
        }
        if (boundary || f.cut)
            ++scene;
        boundary = false;
        scenes[n] = scene;
    }
    return scenes;
}

std::vector<int> RestoreAnalysis::Cuts() const
{
    std::vector<int> cuts;
    const std::vector<int> scenes = Scenes();
    int last = -1;
    for (size_t n = 0; n < scenes.size(); ++n) {
        // Scene numbers only grow, so each change of number marks a scene's first frame; the
        // example above gives cuts 0, 1, 3.
        if (scenes[n] >= 0 && scenes[n] != last) {
            cuts.push_back(static_cast<int>(n));
            last = scenes[n];
        }
    }
    return cuts;
}
