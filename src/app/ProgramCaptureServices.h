// The program's parts behind the seams of the frame intake and the capture worker: the
// controller delegate, the frame search, the image adjustments, the JPEG writer and the
// plan state. One instance per bound scanner; Refresh() after binding or a mode switch.
#pragma once

#include "capture/ICaptureServices.h"
#include "capture/IIntakeHost.h"

#include <atomic>
#include <functional>

class ProgramCaptureServices : public IIntakeHost, public ICaptureServices {
public:
    // Reads the values that do not change while the graph runs (firmware version).
    void Refresh();
    // Called for every published preview picture; empty when nothing is shown.
    void SetRepaint(std::function<void()> repaint);

    // IIntakeHost
    int ScanMode() override;
    int FirmwareVersion() override;
    bool IsPlusModel() override;
    void SignalLostStills() override;
    void AdjustImage(wxImage& image) override;
    void DeferAdjustment(wxImage& image, PendingAdjustment& owed) override;
    int FrameCounter() override;
    void RepaintPreview() override;
    bool SavePicture(const wxImage& image, const wxString& path) override;
    void EnterStreamingThread() override;

    // ICaptureServices (FirmwareVersion, IsPlusModel, SavePicture and FrameCounter shared)
    void PosFeedback(int value) override;
    void CloseGraphAndWait() override;
    int SearchROIs(const wxImage& still, wxRect& rectA, wxRect& rectB) override;
    int LastHoleCentre() override;
    wxRect SearchBand() override;
    wxRect SearchArea(const wxImage& still) override;
    int SearchROIsReading(const wxImage& still, wxRect& rectA, wxRect& rectB,
                          const std::function<void(const wxRect&)>& prepare) override;
    int SearchDpi() override;
    void AutoContrast(uint8_t* pixels, int width, int height, const wxRect& region, const RegionLevels& measured,
                      bool recompute) override;
    wxString PlanName() override;
    int DirCounter() override;
    void CommitFrame() override;
    bool RegisterWorkerThread() override;
    void UnregisterWorkerThread() override;

private:
    std::atomic<int> firmware{0};  // read on the GUI thread, used on the streaming and worker threads
    std::function<void()> repaint;
};
