// The movie page (slot 1): plays the plan's frame files back at 18 or 24 frames per
// second and combines them with the combine engine into a movie of the plan's format
// (MJPEG AVI, H.264 MP4 or lossless FFV1 MKV) at the chosen size, then offers the movie. Back returns to film capture, Finish ends the plan and shows the plan page.
//
// Preview frames are decoded and fitted by a PreviewLoader worker; the paint only draws
// the ready picture, so playback keeps its clock and drops frames when the disk is slow.
// The combine runs on the GUI thread with its frames made ahead on the engine's workers;
// the progress dialog lets events through between frames.
//
// The split choice "1GB" can be lowered for tests with the environment variable
// KADRIX_SPLIT_1GB_BYTES (a positive byte count).
#pragma once

#include "gui/common/IPanelEvents.h"
#include "gui/movie/PanelCombineBase.h"
#include "gui/movie/PreviewLoader.h"
#include "gui/movie/PreviewPlayback.h"
#include "image/STMutex.h"
#include "movie/CombineJob.h"

#include <memory>
#include <vector>

#include <wx/bitmap.h>
#include <wx/timer.h>

class CombineResult;
class IMainWindow;
struct CombineCallbacks;

class PanelCombine : public PanelCombineBase, public IPanelEvents {
public:
    static constexpr int kPlaybackTimerId = 111;
    static constexpr int kSyncTimerId = 113;
    static constexpr int kSyncTimerMs = 500;
    static constexpr int kAhead = 3;  // frames asked for ahead of the one shown while playing

    PanelCombine(wxWindow* parent, IMainWindow& main);
    ~PanelCombine() override;

    // IPanelEvents
    void OnPanelShown() override;
    void OnAppClosing() override;
    void OnDeviceRemoved() override {}

    // Folder number holding frame n of the plan (the first of its capture folders that
    // does), with its path; -1 and empty text when none does.
    int LocateFrame(int n, wxString& path) const;
    bool CheckCombineSpace();
    void UpdateTimeLabels();
    // The plan's film speed and movie rate on the page and in the preview's playback.
    void ShowSpeed(const FilmSpeed& speed);

protected:
    void OnPaintPreview(wxPaintEvent& event) override;
    void OnPreviewSize(wxSizeEvent& event) override;
    void OnSliderScroll(wxScrollEvent& event) override;
    void OnPlay(wxCommandEvent& event) override;
    void OnPause(wxCommandEvent& event) override;
    void OnStop(wxCommandEvent& event) override;
    void OnFrameRateChosen(wxCommandEvent& event) override;
    void OnFormatChosen(wxCommandEvent& event) override;
    void OnCombine(wxCommandEvent& event) override;
    void OnSeeYourMovie(wxCommandEvent& event) override;
    void OnBack(wxCommandEvent& event) override;
    void OnFinish(wxCommandEvent& event) override;
    void OnPlaybackTimer(wxTimerEvent& event);
    void OnSyncTimer(wxTimerEvent& event);

private:
    CombineJob PlanJob() const;
    void LoadFrameList();
    void EnablePlayback(bool playing);
    void StopPlayback();
    void ShowIndex();
    void WantFrames();
    void Leave();
    bool RunCombine(const wxSize& size, CombineResult& result);
    CombineCallbacks WindowCallbacks(class wxProgressDialog& progress);
    void AfterCombine(const CombineResult& result, bool deleteFrames, bool savePlan);
    bool Closing() const;
    void CloseGraph();
    void Tell(const wxString& text, const wxString& caption, long icon = 0);

    std::vector<wxString> m_frameList;  // GUI thread only
    PreviewPlayback m_playback;
    // Held while the preview is painted and through a combine; a paint that arrives while
    // the combine lets events through takes it again on the same thread.
    STMutex m_previewMutex;
    std::unique_ptr<PreviewLoader> m_loader;
    PreviewLoader::Picture m_shown;  // the picture drawn last, with its bitmap
    wxBitmap m_shownBitmap;
    IMainWindow& m_main;
    wxTimer m_playbackTimer;
    wxTimer m_syncTimer;
    bool m_combining = false;
};
