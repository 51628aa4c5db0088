/*
 * Step runs on the pending flag with attempts and cycles: it waits for kSettlePictures pictures,
 * then a search either confirms or goes through Failed; Reset clears the state once confirmed or
 * after kCycles cycles.
 */
#include "gui/capture/FrameLocator.h"

#include "gui/capture/PreviewGeometry.h"

#include <wx/image.h>

namespace {
constexpr int kNoFilmBit = 0x01;      // byte 143
constexpr int kMovedBits = 0x07;      // byte 146: the digitizer moved the film by itself
constexpr int kFoundBoth = 2;
}

bool FrameLocator::FilmInGate(const FrameInfo& info)
{
    return (info.Byte(143) & kNoFilmBit) == 0;
}

FrameLocator::Result FrameLocator::Step(const FrameInfo& info, int previewCount, const wxImage& raw,
                                        const Options& options)
{
    Result result;
    const bool film = FilmInGate(info);
    // Film put into an empty gate is located as film the digitizer moved.
    const bool loaded = film && !filmInGate;
    filmInGate = film;
    // Without film any pending search is dropped on each step.
    if (!film)
        pending = false;
    if (!pending) {
        if (loaded || (info.Byte(146) & kMovedBits)) {
            pending = true;
            // Zeroing the count makes the wait count only pictures taken after the move.
            digitizer.ZeroPreviewCount();
        }
        return result;
    }
    result.outcome = Outcome::Unconfirmed;
    if (previewCount < kSettlePictures)
        return result;

    bool confirmed = false;
    wxRect a, b;
    if (digitizer.Search(raw, a, b) == kFoundBoth) {
        PreviewGeometry::MakeEqualSize(a, b);
        const wxSize size(raw.GetWidth(), raw.GetHeight());
        PreviewGeometry::ClipInto(a, size);
        PreviewGeometry::ClipInto(b, size);
        searchRectA = a;
        searchRectB = b;
        result.found = true;
        result.rectA = a;
        result.rectB = b;
        // A find at attempts 0 (normal exposure) only proposes; it confirms only when found again
        // at attempts 1, after Failed lowered the exposure.
        confirmed = attempts != 0;
    }
    if (!confirmed)
        Failed(options);
    // The first attempt's picture is skipped: after it Failed leaves attempts at 1, while a
    // cycle's end resets it to 0.
    if (options.debugSearch && (confirmed || attempts != 1))
        digitizer.SaveSearchPicture(raw, cycles + (confirmed ? 1 : 0), confirmed);
    if (cycles >= kCycles || confirmed) {
        if (confirmed)
            digitizer.RestorePreviewExposure();
        Reset();
    }
    // Zeroed again so the next search waits for five pictures at the new exposure.
    digitizer.ZeroPreviewCount();
    result.outcome = confirmed ? Outcome::Confirmed : Outcome::Unconfirmed;
    return result;
}

// Not confirmed: the first attempt of a cycle lowers the exposure, the second ends the cycle.
void FrameLocator::Failed(const Options& options)
{
    // Trace: attempts 0 to 1 sets lowerBound (default -30); 1 to 2 becomes cycles + 1, attempts 0,
    // normal exposure, and a film step unless the third cycle ended.
    ++attempts;
    exposureLowered = true;
    if (attempts == 1) {
        confirmExposure = options.lowerBound;
        digitizer.SetConfirmExposure(confirmExposure);
        return;
    }
    ++cycles;
    attempts = 0;
    digitizer.RestorePreviewExposure();
    if (cycles < kCycles)
        digitizer.MoveFilm(options.oneStep ? 1 : 2);
}

// Leaves confirmExposure and the search rectangles, which callers still read after a confirm.
void FrameLocator::Reset()
{
    cycles = 0;
    attempts = 0;
    exposureLowered = false;
    pending = false;
}
