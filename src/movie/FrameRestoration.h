// The restoration of a combine's frames: the plan folder's analysis (made when missing,
// old or of other frames) and the restorer that renders each frame from its file and
// its neighbours' files. The frame files are only read.
#pragma once

#include "restore/FrameRestorer.h"
#include "restore/RestoreAnalysis.h"
#include "restore/RestorePlan.h"

#include <memory>
#include <string>
#include <vector>

#include <wx/string.h>

class FrameRestoration {
public:
    // frames: one path per frame, empty for a missing one; kept by reference.
    FrameRestoration(const std::vector<wxString>& frames, const RestoreSteps& steps);

    // Reads or makes the analysis (progress as for RestoreAnalysis). False when stopped;
    // note says why an analysis file on disk was not used.
    bool Prepare(const wxString& planFolder, const RestoreAnalysis::Progress& progress, std::string& note);
    // After Prepare: renders frame n; thread-safe.
    const FrameRestorer& Restorer() const { return *m_restorer; }
    const RestoreAnalysis& Analysis() const { return m_analysis; }
    static wxString AnalysisPath(const wxString& planFolder);

private:
    const std::vector<wxString>& m_frames;
    RestoreSteps m_steps;
    FrameLoader m_loader;
    RestoreAnalysis m_analysis;
    std::unique_ptr<RestorePlan> m_plan;
    std::unique_ptr<FrameRestorer> m_restorer;
};
