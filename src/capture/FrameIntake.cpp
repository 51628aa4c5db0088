/*
 * Turns each frame the library delivers into preview pictures or a queued still, depending on the
 * host's scan mode. OnFrame forwards to the global intake's Receive. Receive checks the host and
 * header, reads the status block, and hands the frame to ReceivePreview or ReceiveStill. It then
 * stores the status as the latest info. The still path also dumps diagnostic pictures and the
 * exposure log. It keeps the last type-0 adjusted picture so that later stills' records point to
 * it.
 */
#include "capture/FrameIntake.h"

#include "capture/DiagnosticFiles.h"
#include "capture/FrameTurn.h"

#include <ILenscore.h>

#include <wx/dir.h>
#include <wx/filefn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace Global {
FrameIntake g_intake;
}

void FrameIntake::OnFrame(const uint8_t* pixels, int32_t, const BitmapInfoHeader* header, const uint8_t* statusBlock)
{
    // Nothing may escape into the library's thread; a picture that cannot be allocated
    // drops this frame only.
    try {
        Global::g_intake.Receive(pixels, header, statusBlock);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "frame dropped: %s\n", error.what());
    }
}

void FrameIntake::SetHost(IIntakeHost* newHost)
{
    host = newHost;
}

void FrameIntake::ResetLostWatch()
{
    lostWatch.Reset();
    logPosition = 0;
}

void FrameIntake::Receive(const uint8_t* pixels, const BitmapInfoHeader* header, const uint8_t* statusBlock)
{
    // Loaded once so the whole frame works with one host, even if SetHost swaps it meanwhile.
    IIntakeHost* const current = host.load();
    if (!current || !pixels || !header || header->biWidth <= 0 || header->biHeight == 0)
        return;
    current->EnterStreamingThread();
    const int width = header->biWidth;
    // A negative height (top-down in bitmap headers) is taken by its magnitude only.
    const int height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    const FrameInfo info = FrameInfo::FromBlock(statusBlock);
    // Mode 2 is the still path; every other mode is treated as preview.
    if (current->ScanMode() == 2)
        ReceiveStill(*current, pixels, width, height, info);
    else
        ReceivePreview(*current, pixels, width, height, info);
    // Reached for every accepted frame, after either path has published its pictures.
    latest.Store(info);
}

// Output row y reads frame row height - 1 - y * height / outH, so the bottom-up frame comes out
// upright. With height 1944 and outH 480, row 0 reads frame row 1943 and row 479 reads row 4.
// Column x reads x * width / outW.
wxImage FrameIntake::SampleFrame(const uint8_t* pixels, int width, int height, int outW, int outH)
{
    wxImage sample(outW, outH, false);
    uint8_t* out = sample.GetData();
    const size_t stride = static_cast<size_t>(width) * 3;
    for (int y = 0; y < outH; ++y) {
        const uint8_t* row = pixels + static_cast<size_t>(height - 1 - y * height / outH) * stride;
        for (int x = 0; x < outW; ++x, out += 3) {
            const uint8_t* in = row + static_cast<size_t>(x * width / outW) * 3;
            // Frame pixels are B G R; the image wants R G B.
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
    }
    return sample;
}

wxImage FrameIntake::TurnFrame(const uint8_t* pixels, int width, int height)
{
    // Width and height swap for the quarter turn, and the whole still is turned at once.
    wxImage still(height, width, false);
    FrameTurn::Turn(pixels, width, height, still.GetData(), 0, 0, height, width);
    return still;
}

void FrameIntake::ReceivePreview(IIntakeHost& host, const uint8_t* pixels, int width, int height, const FrameInfo& info)
{
    // The 640 x 480 sample turned clockwise becomes 480 x 640.
    wxImage turned = SampleFrame(pixels, width, height, kPreviewSampleW, kPreviewSampleH).Rotate90(true);
    // A deep copy, so AdjustImage leaves the unadjusted turned picture untouched.
    wxImage adjusted = turned.Copy();
    host.AdjustImage(adjusted);
    display.PublishPreview(std::make_shared<const wxImage>(std::move(turned)),
                           std::make_shared<const wxImage>(std::move(adjusted)), info,
                           wxSize(kPreviewShownW, kPreviewShownH));
    host.RepaintPreview();
}

void FrameIntake::ReceiveStill(IIntakeHost& host, const uint8_t* pixels, int width, int height, const FrameInfo& info)
{
    // A new picture for every frame: pictures already published or queued stay as they are.
    // Its pixels are only owed here, turned from a copy of the frame as they are read: each
    // reader has the part it reads turned (and corrected) first, so the capture worker turns
    // the search band and the crop rather than all of the still.
    auto still = std::make_shared<wxImage>(height, width, false);
    // Holds the frame's pixels until a reader turns the part it needs into the still.
    auto owed = std::make_shared<PendingAdjustment>(*still, pixels, width, height);
    DumpStill(host, pixels, width, height, info);
    const int firmware = host.FirmwareVersion();
    // The exposure watch and log run only on firmware above 8194.
    if (firmware > 8194)
        WatchExposures(host, info);
    // Plus models publish stills of every non-zero type at once. Other models publish only type-0
    // stills, below.
    if (host.IsPlusModel() && info.ExposureType() != 0)
        display.PublishStill(still, info, owed);
    if (info.ExposureType() == 0) {
        // Adjusted before anyone else sees its pixels; the still, its processed picture and
        // the preview are then one and the same picture, owing the same.
        host.DeferAdjustment(*still, *owed);
        lastPending = owed;
        lastProcessed = still;
        display.PublishStill(still, info, lastPending);
    }
    StillRecord record;
    record.info = info;
    record.still = std::move(still);
    record.stillPending = std::move(owed);
    // For a non-zero type, these are the picture and debt of the most recent type-0 still, or
    // empty if none has arrived yet.
    record.processedStill = lastProcessed;
    record.pending = lastPending;
    stills.Push(std::move(record));
}

void FrameIntake::DumpStill(IIntakeHost& host, const uint8_t* pixels, int width, int height, const FrameInfo& info)
{
    const wxString folder = DiagnosticFiles::DebugFolder();
    if (folder.empty())
        return;
    // Files already in the folder are deleted once, before this intake's first dump.
    if (!debugFolderCleared) {
        debugFolderCleared = true;
        wxArrayString old;
        wxDir::GetAllFiles(folder, &old, "*.*", wxDIR_FILES);
        for (const wxString& file : old)
            wxRemoveFile(file);
    }
    const std::string name = DiagnosticFiles::Format("image_sn[%d]_ev[%d]_(%d).jpg", info.FrameNumber(),
                                                     info.ExposureType(), host.FrameCounter());
    // Saved turned but unadjusted, under the frame number, exposure type and the host's frame
    // counter.
    host.SavePicture(TurnFrame(pixels, width, height), DiagnosticFiles::Join(folder, name));
}

void FrameIntake::WatchExposures(IIntakeHost& host, const FrameInfo& info)
{
    const int type = info.ExposureType();
    // The watch sees every type, kExposureNone included, before the log filters them.
    if (lostWatch.Observe(type, host.FirmwareVersion()) == LostStillWatch::Action::SignalScanner)
        host.SignalLostStills();
    if (type == FrameInfo::kExposureNone || DiagnosticFiles::KxLogPath().empty())
        return;
    // Read before Advance moves the position. A type-2 frame that arrives where the cycle stood at
    // 2 gets a blank line after its entry.
    const bool expectedTwo = logPosition == 2;
    LostStillWatch::Advance(logPosition, type);
    std::string line =
        DiagnosticFiles::Format("image_sn[%d]_ev[%d]_(%d).jpg\n", info.FrameNumber(), type, host.FrameCounter());
    if (type == 2 && expectedTwo)
        line += "\n";
    DiagnosticFiles::AppendKxLog(line);
}
