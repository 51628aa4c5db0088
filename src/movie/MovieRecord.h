// What one finished movie of a plan holds, kept in "movies.ini" in the plan folder: its
// files, the numbers of the frames in it, and stamps (name, size, modification time) of
// those frames and of the movie files as they were when it was made. A later combine
// replaces the movie only when the record shows that nothing of it would be lost.
#pragma once

#include <cstdint>
#include <vector>

#include <wx/string.h>

class MovieRecord {
public:
    static const char* const kFileName;  // "movies.ini"

    // The record of the movie whose first file name is key; false when there is none.
    static bool Load(const wxString& planFolder, const wxString& key, MovieRecord& record);
    // Stores (or replaces) the record under key. False when the file cannot be written.
    bool Save(const wxString& planFolder, const wxString& key) const;

    // The record of movie files made from the given frame files of the plan.
    static MovieRecord Of(const std::vector<wxString>& movieFiles, const std::vector<wxString>& frames,
                          const wxString& planName);

    // True when every frame of this movie is among frames, unchanged since the movie was
    // made, and the movie's files are the ones made then.
    bool CoveredBy(const std::vector<wxString>& frames, const wxString& planName,
                   const std::vector<wxString>& movieFiles) const;

    // Stamp of the files' names, sizes and modification times, in order.
    static uint64_t Stamp(const std::vector<wxString>& files);

private:
    static wxString Ranges(const std::vector<long>& numbers);
    static bool ParseRanges(const wxString& text, std::vector<long>& numbers);

    std::vector<long> m_frames;  // frame numbers in the movie, ascending
    uint64_t m_frameStamp = 0;
    uint64_t m_movieStamp = 0;
};
