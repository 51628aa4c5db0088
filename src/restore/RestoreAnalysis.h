// The one pass over a sequence that every restoration step needs: levels, moves and scene
// cuts of each frame. Kept in a small versioned text file beside the plan file, so a later
// combine with other steps does not look at the frames again; a file of another version,
// another set of frames, or damaged is made again, never trusted.
#pragma once

#include "restore/FrameLoader.h"
#include "restore/FrameStats.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <wx/string.h>

class RestoreAnalysis {
public:
    static constexpr int kVersion = 2;
    static const char* const kFileName;  // "restore-analysis.txt", beside "plan.ini"

    // Called after each frame with the frames done and the total; false stops.
    using Progress = std::function<bool(int done, int total)>;

    // Measures frames 0 .. count - 1 in order. False when progress stopped it; the
    // analysis is then empty, never half made.
    bool Make(int count, const FrameLoader& loader, const Progress& progress = {});
    // Identifies the frames the analysis belongs to (paths, sizes, times of change).
    void SetSource(uint64_t key) { m_source = key; }
    uint64_t Source() const { return m_source; }
    static uint64_t SourceKey(const std::vector<wxString>& frames);

    // Written whole (temporary file, then renamed).
    bool Save(const wxString& path) const;
    // False with the reason for a missing, damaged or older file, or one made of other
    // frames than source.
    bool Load(const wxString& path, uint64_t source, std::string& problem);
    // The file's analysis when it fits, else a new one (saved); false only when stopped.
    // note says what happened to a file that was not used.
    bool LoadOrMake(const wxString& path, const std::vector<wxString>& frames, const FrameLoader& loader,
                    const Progress& progress, std::string& note);

    int Count() const { return static_cast<int>(m_frames.size()); }
    const FrameStats& Frame(int n) const { return m_frames[static_cast<size_t>(n)]; }
    const std::vector<FrameStats>& Frames() const { return m_frames; }
    void SetFrames(std::vector<FrameStats> frames) { m_frames = std::move(frames); }
    // Scene number of each frame, -1 for a missing or damaged one. A new scene starts at
    // every cut and after every missing frame.
    std::vector<int> Scenes() const;
    // The frame numbers where a scene starts.
    std::vector<int> Cuts() const;

private:
    std::vector<FrameStats> m_frames;
    uint64_t m_source = 0;
};
