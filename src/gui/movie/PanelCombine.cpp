/*
 * Runs the movie page: previews the plan's frame files through a PreviewLoader timed by
 * PreviewPlayback, and combines them with MovieCombiner. OnPanelShown builds m_frameList, reopens
 * the digitizer with the main window as sink and starts the sync timer; Leave empties the list and
 * stops both timers before another page shows. The playback timer advances the index and the sync
 * timer applies slider moves; both ask the loader for frames and repaint. OnCombine asks the keep
 * question, locks the plan folder, combines under the preview mutex behind a progress dialog, then
 * deletes frames and saves the plan as the answer chose.
 */
#include "gui/movie/PanelCombine.h"

#include "app/LenscoreDelegate.h"
#include "gui/movie/KeepQuestion.h"
#include "gui/common/AppTitle.h"
#include "gui/common/BusyWait.h"
#include "gui/common/CloseHold.h"
#include "gui/common/IMainWindow.h"
#include "gui/movie/MovieChoices.h"
#include "gui/common/StallTrace.h"
#include "image/STAutoMutex.h"
#include "movie/MovieCombiner.h"
#include "plan/CurrentPlan.h"
#include "plan/PlanLock.h"
#include "settings/Settings.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dcbuffer.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>
#include <wx/radiobox.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstdlib>

namespace {
using Clock = PlaybackClock::Clock;

// Selection 1 is the 1GB split; a positive KADRIX_SPLIT_1GB_BYTES replaces its limit, while unset,
// zero or unparsable text (strtoull gives 0) keeps the normal one.
uint64_t SplitLimit(int selection)
{
    if (selection == 1) {
        // Tests make parts of a few frames without writing a gigabyte.
        const char* text = std::getenv("KADRIX_SPLIT_1GB_BYTES");
        const unsigned long long bytes = text ? std::strtoull(text, nullptr, 10) : 0;
        if (bytes > 0)
            return bytes;
    }
    return CombineJob::SplitLimitForSelection(selection);
}

// Any button other than Yes or No, a closed dialog included, counts as Cancel.
KeepQuestion::Answer ToAnswer(int button)
{
    return button == wxYES ? KeepQuestion::Answer::kYes
                           : button == wxNO ? KeepQuestion::Answer::kNo : KeepQuestion::Answer::kCancel;
}

// An earlier movie that was not replaced: the person looks for the new one elsewhere.
wxString KeptMovieText(const CombineResult& result)
{
    // Only when an earlier movie was kept and at least one new movie was written; otherwise empty
    // text and no message.
    if (result.keptMovie.empty() || result.movies.empty())
        return wxString();
    return wxString::Format(_("%s is kept: it holds frames the new movie does not.\nThe new movie is %s."),
                            wxFileName(result.keptMovie).GetFullName(), wxFileName(result.movies.front()).GetFullName());
}
}

PanelCombine::PanelCombine(wxWindow* parent, IMainWindow& main)
    : PanelCombineBase(parent), m_main(main), m_playbackTimer(this, kPlaybackTimerId), m_syncTimer(this, kSyncTimerId)
{
    // The output size starts at entry 0, 1080p.
    outputSizeBox->SetSelection(0);
    ShowSpeed(FilmSpeed());
    Bind(wxEVT_TIMER, &PanelCombine::OnPlaybackTimer, this, kPlaybackTimerId);
    Bind(wxEVT_TIMER, &PanelCombine::OnSyncTimer, this, kSyncTimerId);
    // A picture is ready on the loader's worker: repaint on the GUI thread.
    m_loader = std::make_unique<PreviewLoader>([this] { CallAfter([this] { preview->Refresh(false); }); });
    EnablePlayback(false);
}

PanelCombine::~PanelCombine()
{
    // The loader's callback refers to this panel, so its worker is stopped here along with both
    // timers.
    m_playbackTimer.Stop();
    m_syncTimer.Stop();
    m_loader->Stop();
}

CombineJob PanelCombine::PlanJob() const
{
    // Built fresh on every call, so format, speed and folder changes made on the page are picked
    // up; the JPEG quality comes from the camera.
    CombineJob job = CombineJob::FromPlan(Global::g_plan);
    job.jpegQuality = Global::g_camera.JpegQuality();
    return job;
}

int PanelCombine::LocateFrame(int n, wxString& path) const
{
    return MovieCombiner(PlanJob()).LocateFrame(n, path);
}

// Every frame of the plan with its file, found in one pass over the capture folders
// (the same answer as LocateFrame for each number).
void PanelCombine::LoadFrameList()
{
    MovieCombiner combiner(PlanJob());
    m_frameList = combiner.BuildFrameList();
    // Pictures already loaded belong to the old list's indices, so loader and shown picture are
    // cleared before playback restarts over the new count.
    m_loader->Clear();
    m_shown = PreviewLoader::Picture();
    m_shownBitmap = wxBitmap();
    m_playback.Reset(static_cast<int>(m_frameList.size()));
    ShowSpeed(Global::g_plan.Speed());
    // The top of the range is at least 1, so zero or one frame still gives a usable slider; 120
    // frames give 0..119.
    positionSlider->SetRange(0, std::max(m_playback.FrameCount() - 1, 1));
    positionSlider->SetValue(0);
}

void PanelCombine::ShowSpeed(const FilmSpeed& speed)
{
    // The selections are the enum values, so the choice entries must stay in Rate and Conversion
    // order.
    frameRateBox->SetSelection(MovieChoices::RateSelection(speed.rate));
    conversionChoice->SetSelection(MovieChoices::ConversionSelection(speed.conversion));
    m_playback.SetRate(speed.Film(), Clock::now());
}

void PanelCombine::OnPanelShown()
{
    // Rebuilt each time the page shows, so the list matches the capture folders as they are now.
    LoadFrameList();
    formatChoice->SetSelection(MovieChoices::FormatSelection(Global::g_plan.Format()));
    UpdateTimeLabels();
    EnablePlayback(false);
    // The main window stays the sink, so an unplugged digitizer is heard on this page too.
    LenscoreEventSink* sink = m_main.DigitizerSink();
    BusyWait::Run(this, _("Opening the digitizer, please wait..."),
                  [sink] { Global::g_camera.StartPreview(sink, nullptr); });
    // Runs while the page shows; Leave, OnAppClosing and the destructor stop it.
    m_syncTimer.Start(kSyncTimerMs);
    WantFrames();
    preview->Refresh(false);
}

void PanelCombine::OnAppClosing()
{
    m_syncTimer.Stop();
    m_playbackTimer.Stop();
    m_loader->Stop();
}

void PanelCombine::UpdateTimeLabels()
{
    currentTime->SetLabel(m_playback.CurrentText());
    totalTime->SetLabel(m_playback.TotalText());
    Layout();
}

// Play, pause and stop as the playback state allows; nothing to play without frames.
void PanelCombine::EnablePlayback(bool playing)
{
    // Stop stays usable while paused as well as while playing; the split choice depends only on
    // the plan's format, so it can be used during playback for AVI.
    const bool frames = m_playback.FrameCount() > 0;
    const bool paused = m_playback.State() == PreviewPlayback::Mode::kPaused;
    playButton->Enable(frames && !playing);
    pauseButton->Enable(playing);
    stopButton->Enable(playing || paused);
    frameRateBox->Enable(!playing);
    conversionChoice->Enable(!playing);
    outputSizeBox->Enable(!playing);
    formatChoice->Enable(!playing);
    splitChoice->Enable(MovieChoices::SplitApplies(Global::g_plan.Format()));
    combineButton->Enable(frames && !playing);
    positionSlider->Enable(frames && !playing);
}

void PanelCombine::WantFrames()
{
    const int count = static_cast<int>(m_frameList.size());
    std::vector<PreviewLoader::Wish> wishes;
    // While playing, the current frame and up to kAhead after it are asked for (index 10 of 12
    // frames asks for 10 and 11); paused or stopped, only the current one.
    const int ahead = m_playback.State() == PreviewPlayback::Mode::kPlaying ? kAhead : 0;
    for (int n = m_playback.Index(); n < count && n <= m_playback.Index() + ahead; ++n)
        wishes.emplace_back(n, m_frameList[static_cast<size_t>(n)]);
    // The preview's size goes with the wishes, so pictures are fitted to the area they will be
    // drawn in.
    m_loader->Want(wishes, preview->GetClientSize());
}

void PanelCombine::ShowIndex()
{
    // The slider follows the index so OnSyncTimer, which seeks only when the two differ, does not
    // pull playback back.
    positionSlider->SetValue(m_playback.Index());
    WantFrames();
    preview->Refresh(false);
    UpdateTimeLabels();
}

void PanelCombine::OnPaintPreview(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(preview);
    m_previewMutex.Lock();
    STAutoMutex hold(&m_previewMutex);
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    const wxSize area = preview->GetClientSize();
    PreviewLoader::Picture ready;
    const bool found = m_loader->Find(m_playback.Index(), area, ready);
    // A picture is converted only when its index, image or area differs from the last one, so
    // repeated paints reuse m_shownBitmap; a bitmap fitted for another area is not drawn, leaving
    // black until the loader brings one for the new size.
    if (found && (ready.index != m_shown.index || ready.image != m_shown.image || ready.area != m_shown.area)) {
        m_shown = ready;
        m_shownBitmap = wxBitmap();  // a missing or unreadable frame stays black
        if (ready.image) {
            const STImage& picture = *ready.image;
            // The loader's pixels are only read: the image borrows them for the copy.
            wxImage image(picture.width, picture.height, picture.data, true);
            m_shownBitmap = wxBitmap(image);
        }
    }
    // Until the frame due is ready the one before stays (a dropped frame, not a pause).
    if (m_shownBitmap.IsOk() && m_shown.area == area)
        dc.DrawBitmap(m_shownBitmap, m_shown.place.GetPosition());
}

void PanelCombine::OnPreviewSize(wxSizeEvent& event)
{
    // Skip lets the default size handling run as well; the frames are then asked for again fitted
    // to the new size.
    event.Skip();
    WantFrames();
    preview->Refresh(false);
}

void PanelCombine::OnSliderScroll(wxScrollEvent&)
{
    // The slider is disabled during playback, so this moves the index only while stopped or
    // paused.
    m_playback.Seek(positionSlider->GetValue(), Clock::now());
    WantFrames();
    preview->Refresh(false);
    UpdateTimeLabels();
}

void PanelCombine::OnPlay(wxCommandEvent&)
{
    // When Play returns false the page, buttons and timer stay as they are.
    if (!m_playback.Play(Clock::now()))
        return;
    EnablePlayback(true);
    m_playbackTimer.Start(m_playback.TimerMs());
    ShowIndex();
}

void PanelCombine::OnPause(wxCommandEvent&)
{
    m_playback.Pause();
    m_playbackTimer.Stop();
    EnablePlayback(false);
}

void PanelCombine::StopPlayback()
{
    m_playback.Stop();
    m_playbackTimer.Stop();
    EnablePlayback(false);
    ShowIndex();
}

void PanelCombine::OnStop(wxCommandEvent&)
{
    StopPlayback();
}

void PanelCombine::OnPlaybackTimer(wxTimerEvent&)
{
    const int before = m_playback.Index();
    // When Tick returns false playback stops as with Stop; a tick that did not move the index
    // still renews the wishes so frames ahead keep loading.
    if (!m_playback.Tick(Clock::now()))
        return StopPlayback();
    if (m_playback.Index() != before)
        ShowIndex();
    else
        WantFrames();
}

void PanelCombine::OnSyncTimer(wxTimerEvent&)
{
    // During a combine the slider is left alone; otherwise a slider position that differs from the
    // index is applied within 500 ms.
    if (m_combining || positionSlider->GetValue() == m_playback.Index())
        return;
    m_playback.Seek(positionSlider->GetValue(), Clock::now());
    WantFrames();
    preview->Refresh(false);
    UpdateTimeLabels();
}

void PanelCombine::OnFrameRateChosen(wxCommandEvent&)
{
    // Both choices are read together, so changing either stores the whole speed in the plan and
    // marks the plan unsaved.
    const FilmSpeed speed(MovieChoices::RateOfSelection(frameRateBox->GetSelection()),
                          MovieChoices::ConversionOfSelection(conversionChoice->GetSelection()));
    Global::g_plan.SetSpeed(speed);
    Global::g_plan.SetPlanSaved(false);
    m_playback.SetRate(speed.Film(), Clock::now());
    UpdateTimeLabels();
}

void PanelCombine::OnFormatChosen(wxCommandEvent&)
{
    const MovieFormat format = MovieChoices::FormatOfSelection(formatChoice->GetSelection());
    Global::g_plan.SetFormat(format);
    Global::g_plan.SetPlanSaved(false);
    splitChoice->Enable(MovieChoices::SplitApplies(format));
}

void PanelCombine::Tell(const wxString& text, const wxString& caption, long icon)
{
    wxMessageBox(text, caption, wxOK | wxCENTRE | icon, this);
}

bool PanelCombine::CheckCombineSpace()
{
    // On a shortfall the translated message is shown and the caller does not start the combine.
    if (MovieCombiner(PlanJob()).CheckCombineSpace())
        return true;
    Tell(wxGetTranslation(MovieCombiner::kNotEnoughSpaceMessage), Global::AppTitle, wxICON_INFORMATION);
    return false;
}

// A close of the main window waits for the combine; the combine stops for it.
bool PanelCombine::Closing() const
{
    return m_main.CloseWaiting();
}

CombineCallbacks PanelCombine::WindowCallbacks(wxProgressDialog& progress)
{
    CombineCallbacks callbacks;
    // A frame file that appeared after the dialog was made must not push it past its end.
    callbacks.progress = [this, &progress](int frame, int) {
        // Update is false once Cancel was pressed; that or a waiting close makes the callback
        // false.
        return progress.Update(std::min(frame, progress.GetRange()), wxString()) && !Closing();
    };
    callbacks.continueWhenDiskFull = [this] {
        // When the disk fills the combine goes on only on Yes, and a waiting close answers no
        // without asking.
        return !Closing() && wxMessageBox(wxGetTranslation(MovieCombiner::kDiskFullQuestion), Global::AppTitle,
                                          wxYES_NO | wxICON_INFORMATION | wxCENTRE, this) == wxYES;
    };
    return callbacks;
}

bool PanelCombine::RunCombine(const wxSize& size, CombineResult& result)
{
    CombineJob job = PlanJob();
    job.splitLimit = SplitLimit(splitChoice->GetSelection());
    // At least 1 so the dialog gets a non-zero range even with an empty list.
    const int total = std::max(static_cast<int>(m_frameList.size()), 1);
    wxProgressDialog progress(Global::AppTitle, wxGetTranslation(MovieChoices::ProgressText(job.format)), total, this,
                              wxPD_CAN_ABORT | wxPD_AUTO_HIDE | wxPD_SMOOTH);
    // The dialog takes input away from the whole window; give the main window back (its
    // close box and Exit stop the combine) and keep only this page out of use.
    if (wxWindow* top = wxGetTopLevelParent(this))
        top->Enable();
    Disable();
    MovieCombiner combiner(job, WindowCallbacks(progress));
    // The combiner counts frames as they are on disk now, which can exceed the dialog's range; the
    // progress callback clamps for that.
    combiner.BuildFrameList();
    const bool ok = combiner.Combine(size.x, size.y);
    result = combiner.Result();
    // The page is enabled again whatever the combine's outcome.
    Enable();
    return ok;
}

void PanelCombine::AfterCombine(const CombineResult& result, bool deleteFrames, bool savePlan)
{
    if (deleteFrames) {
        // Only frames that went into the movie are deleted; counts of kept files go to the status
        // log, not to a message.
        const CurrentPlan::FramesKept kept = Global::g_plan.DeleteCombinedFrames(result.framesInMovie);
        if (kept.notInMovie > 0)
            wxLogStatus("PanelCombine: %d frame files are not in the movie and were kept", kept.notInMovie);
        if (kept.notDeleted > 0)
            wxLogStatus("PanelCombine: %d frame files are in the movie but could not be deleted", kept.notDeleted);
    }
    if (savePlan && !Global::g_plan.SavePlanFile())
        wxLogStatus("PanelCombine: the plan file could not be written");
    // After deletion the list is rebuilt so the preview no longer points at removed files.
    if (deleteFrames) {
        LoadFrameList();
        UpdateTimeLabels();
        EnablePlayback(false);
        WantFrames();
    }
    preview->Refresh(false);
}

void PanelCombine::OnCombine(wxCommandEvent&)
{
    // A second press while the combine lets events through returns here.
    if (m_combining)
        return;
    if (m_frameList.empty()) {
        Tell(_("There are no captured frames to combine."), _("Message"));
        return;
    }
    // Playback stops first so its timer does not move frames during the question and the combine.
    StopPlayback();
    const wxString folder = Global::g_plan.PlanFolder();
    // A separate combiner only measures the frames' size for the question.
    MovieCombiner sizer(PlanJob());
    sizer.BuildFrameList();
    const uint64_t frameBytes = sizer.FramesSize();
    const int button = wxMessageBox(KeepQuestion::Text(folder, frameBytes), _("Combine"),
                                    wxYES_NO | wxCANCEL | wxICON_INFORMATION, this);
    const KeepQuestion::Outcome outcome = KeepQuestion::After(ToAnswer(button), Global::g_settings.debugCombineNoDel);
    // Cancel or too little space ends here, before the close hold and the plan lock are taken.
    if (!outcome.combine || !CheckCombineSpace())
        return;
    const wxSize size = MovieChoices::OutputSize(outputSizeBox->GetSelection());

    CloseHold hold(&m_main);
    // Held through the combine and the deletion: no capture adds frames meanwhile.
    PlanLock lock;
    wxString problem;
    // When the folder cannot be locked the combiner's reason text is shown and nothing is
    // combined.
    if (!lock.Acquire(folder, problem)) {
        Tell(problem, _("Message"));
        return;
    }
    m_combining = true;
    m_previewMutex.Lock();
    STAutoMutex previewHold(&m_previewMutex);
    CombineResult result;
    const bool ok = RunCombine(size, result);
    m_combining = false;
    // When a close waited during the combine nothing more is shown, deleted or saved.
    if (Closing())
        return;
    if (!KeptMovieText(result).empty())
        Tell(KeptMovieText(result), _("Message"));
    if (ok) {
        AfterCombine(result, outcome.deleteFrames, outcome.savePlan);
        Tell(_("Combine succeeded!"), _("Message"));
    } else if (result.outcome == CombineResult::Outcome::kPlanInUse) {
        Tell(result.detail, _("Message"));
    } else {
        Tell(_("Combine failed!"), _("Message"));
    }
}

void PanelCombine::OnSeeYourMovie(wxCommandEvent&)
{
    const CombineJob job = PlanJob();
    const wxString movie = MovieChoices::MovieToShow(job);
    // An empty path means neither the movie nor a split part exists, so the format's missing-movie
    // text is shown.
    if (!movie.empty())
        wxLaunchDefaultApplication(movie);
    else
        Tell(wxGetTranslation(MovieChoices::NoMovieText(job.format)), _("Message"));
}

void PanelCombine::Leave()
{
    // OnPanelShown builds all of this again the next time the page shows.
    m_playbackTimer.Stop();
    m_syncTimer.Stop();
    m_playback.Reset(0);
    m_frameList.clear();
    m_loader->Clear();
}

void PanelCombine::OnBack(wxCommandEvent&)
{
    StallTrace::Flow trace("movie Back");
    // The digitizer graph is closed and waited for before the film capture page shows.
    CloseGraph();
    Leave();
    m_main.ShowPanel(IMainWindow::kFilmCapture);
}

void PanelCombine::CloseGraph()
{
    BusyWait::Run(this, _("Stop the digitizer, please wait..."), [] { Global::g_camera.CloseGraphAndWait(); });
}

void PanelCombine::OnFinish(wxCommandEvent&)
{
    StallTrace::Flow trace("Finish");
    CloseGraph();
    // A failed save is only logged; the plan is reset regardless.
    if (!Global::g_plan.SavePlanFile())
        wxLogStatus("PanelCombine: the plan file could not be written");
    Global::g_plan.ResetPlan();
    Leave();
    // The main window opens the digitizer again for the plan page.
    m_main.ShowPanel(IMainWindow::kPlan);
}
