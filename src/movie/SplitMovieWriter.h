// Writes one combine's movie: PlanName + ".avi.tmp", and, once a part reaches the split
// limit (or would pass what one AVI file can describe), further parts PlanName + "%02d"
// + ".avi.tmp". The finished files keep these temporary names: the combine names them
// (MoviePlacement), so a killed run never leaves a part under a movie's name.
#pragma once

#include "movie/CombineJob.h"
#include "movie/MovieWriter.h"
#include "movie/STAVIFile.h"

#include <cstdint>
#include <vector>

#include <wx/string.h>

class SplitMovieWriter : public MovieWriter {
public:
    explicit SplitMovieWriter(const CombineJob& job);

    // Creates the unnumbered movie file. False (and nothing written) when it cannot.
    bool Open() override;
    // The picture as a JPEG of the job's quality.
    bool Prepare(const STImage& picture, std::vector<uint8_t>& frame, std::string* problem) const override;
    // Appends one JPEG frame, continuing in the next part first when due. False when a
    // write failed or the next part could not be created.
    bool Add(const uint8_t* data, uint32_t length) override;
    // Finishes the current part. False when it could not be finished.
    bool Close() override;

    // Finished movie files, in order, under their temporary names.
    const std::vector<wxString>& Movies() const override { return m_movies; }
    const wxString& Detail() const override { return m_detail; }

    // PlanName + ".avi" for part < 0, else PlanName + part as "%02d" + ".avi", in folder.
    static wxString MoviePath(const wxString& folder, const wxString& name, int part);
    // Where a part is written until it is finished: the movie path + ".tmp".
    static wxString TemporaryPath(const wxString& path);

private:
    bool NextPartDue(uint32_t length) const;
    bool StartNextPart();
    bool OpenPart(const wxString& path);
    bool ClosePart();

    CombineJob m_job;
    STAVIFile m_movie;
    wxString m_partPath;  // the open part's name without ".tmp"
    int m_part = 0;
    std::vector<wxString> m_movies;
    wxString m_detail;
};
