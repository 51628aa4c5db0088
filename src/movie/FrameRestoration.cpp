/*
 * Binds the frame paths to a loader that decodes frame n. Prepare then reads or makes the
 * analysis, builds the plan from it and the steps, and builds the restorer, which loads frames
 * through the same loader. Restorer is usable only after Prepare returns true.
 */
#include "movie/FrameRestoration.h"

#include "movie/MovieFrameComposer.h"

#include <wx/filename.h>

FrameRestoration::FrameRestoration(const std::vector<wxString>& frames, const RestoreSteps& steps)
    : m_frames(frames), m_steps(steps)
{
    // An out-of-range n or an empty path fails without touching the disk.
    m_loader = [this](int n, STImage& picture, std::string* problem) {
        if (n < 0 || n >= static_cast<int>(m_frames.size()) || m_frames[static_cast<size_t>(n)].empty())
            return false;
        return MovieFrameComposer::Decode(m_frames[static_cast<size_t>(n)], picture, problem);
    };
}

wxString FrameRestoration::AnalysisPath(const wxString& planFolder)
{
    return wxFileName(planFolder, RestoreAnalysis::kFileName).GetFullPath();
}

bool FrameRestoration::Prepare(const wxString& planFolder, const RestoreAnalysis::Progress& progress,
                               std::string& note)
{
    if (!m_analysis.LoadOrMake(AnalysisPath(planFolder), m_frames, m_loader, progress, note))
        return false;
    m_plan = std::make_unique<RestorePlan>(m_analysis, m_steps);
    m_restorer = std::make_unique<FrameRestorer>(*m_plan, m_loader);
    return true;
}
