// Gives a combine's finished movie files, written under temporary names, their names in
// the plan folder. An earlier movie of the plan is replaced only when the new one holds
// every frame of it, unchanged (its record in "movies.ini" says which): never by one with
// fewer of its frames, by another reel's frames, or by a failed run's partial. The new
// movie then takes the next free name, "Name (2)", "Name (3)", ... Split parts are
// numbered after that name: "Name00.avi", "Name (2)00.avi".
#pragma once

#include "movie/CombineJob.h"

#include <vector>

#include <wx/string.h>

class MoviePlacement {
public:
    explicit MoviePlacement(const CombineJob& job);

    // Removes the temporary movie files that a combine of this plan left when it was
    // killed (empty, or begun by one of the writers); nothing else. Returns how many.
    int RemoveLeftovers() const;

    // Names the temporaries (in order; more than one for a split movie); complete: the
    // run finished without fault. Returns the movie files under their names; a temporary
    // that could not be named is left out and Detail says so.
    std::vector<wxString> Place(const std::vector<wxString>& temporaries, const std::vector<wxString>& frames,
                                bool complete);

    // The earlier movie left in place because the new one would have lost frames of it;
    // empty when the movie took the plan's own name.
    const wxString& KeptMovie() const { return m_keptMovie; }
    const wxString& Detail() const { return m_detail; }

    // The file name stem of the plan's movie number `number`: 1 the plan name, then
    // "Name (2)", "Name (3)", ...
    static wxString Stem(const wxString& planName, int number);

private:
    std::vector<wxString> FilesOf(const wxString& stem) const;
    std::vector<wxString> Names(const wxString& stem, size_t parts) const;
    bool Replaceable(const wxString& stem, const std::vector<wxString>& existing,
                     const std::vector<wxString>& frames) const;
    bool IsLeftover(const wxString& fileName) const;

    CombineJob m_job;
    wxString m_extension;
    wxString m_keptMovie;
    wxString m_detail;
};
