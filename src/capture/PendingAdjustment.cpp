/*
 * Defers a picture's quarter turn and corrections to the tiles that are actually read. Each tile
 * is 64 x 32 pixels and is marked in done once it has been processed. Cover marks the owed tiles
 * that meet an area, merges neighbours along each tile row into runs and processes each run once,
 * all under the lock. When every tile is done, the turn's frame copy is released.
 */
#include "capture/PendingAdjustment.h"

#include <algorithm>

namespace {
// Pixels are corrected in tiles; an area costs at most the tiles it touches.
constexpr int kTileW = 64;
constexpr int kTileH = 32;

// Rounds up: a width of 100 needs (100 + 63) / 64 = 2 tiles.
int TilesFor(int length, int tile) { return (length + tile - 1) / tile; }
}  // namespace

// A picture that is not ok gets zero tiles, so done is empty and CoveredShare reports 1.
PendingAdjustment::PendingAdjustment(const wxImage& image, const Corrections& wanted)
    : picture(image),
      corrections(wanted),
      tilesAcross(TilesFor(image.IsOk() ? image.GetWidth() : 0, kTileW)),
      tilesDown(TilesFor(image.IsOk() ? image.GetHeight() : 0, kTileH)),
      done(static_cast<size_t>(tilesAcross) * tilesDown, false)
{
}

PendingAdjustment::PendingAdjustment(const wxImage& image, const uint8_t* frame, int width, int height)
    : PendingAdjustment(image, Corrections())
{
    // The turn is kept only when the picture's sides are the frame's swapped; otherwise the pixels
    // are left as they are.
    if (image.IsOk() && image.GetWidth() == height && image.GetHeight() == width)
        turn = std::make_unique<FrameTurn>(frame, width, height);
}

void PendingAdjustment::Owe(const Corrections& wanted)
{
    std::lock_guard hold(lock);
    corrections = wanted;
}

void PendingAdjustment::CoverAll()
{
    if (picture.IsOk())
        Cover(wxRect(0, 0, picture.GetWidth(), picture.GetHeight()));
}

void PendingAdjustment::Cover(const wxRect& area)
{
    if (!picture.IsOk())
        return;
    const int width = picture.GetWidth();
    const int height = picture.GetHeight();
    // Clipping first means an area partly outside the picture costs only its inside tiles, and an
    // area wholly outside returns before the lock.
    const int x0 = std::clamp(area.x, 0, width), x1 = std::clamp(area.x + area.width, 0, width);
    const int y0 = std::clamp(area.y, 0, height), y1 = std::clamp(area.y + area.height, 0, height);
    if (x1 <= x0 || y1 <= y0)
        return;
    std::lock_guard hold(lock);
    // Once every tile is done, Cover does nothing further, even after turn has been released.
    if (doneCount == static_cast<int>(done.size()))
        return;
    // x1 and y1 are exclusive, hence the minus one: x0 = 0 and x1 = 64 touch tile column 0 only.
    for (int ty = y0 / kTileH; ty <= (y1 - 1) / kTileH; ++ty) {
        const int lastTx = (x1 - 1) / kTileW;
        // Runs of tiles still owed along this row of tiles, one correction each.
        for (int tx = x0 / kTileW; tx <= lastTx;) {
            const size_t row = static_cast<size_t>(ty) * tilesAcross;
            if (done[row + tx]) {
                ++tx;
                continue;
            }
            // Tiles are marked before CorrectRun runs, still under the lock, so no other caller
            // can process the same tile twice.
            int end = tx;
            while (end <= lastTx && !done[row + end]) {
                done[row + end] = true;
                ++doneCount;
                ++end;
            }
            // The last tile of a row or column is cut at the picture edge: with a width of 100,
            // tile column 1 spans pixels 64 to 100.
            CorrectRun(tx * kTileW, ty * kTileH, std::min(end * kTileW, width), std::min((ty + 1) * kTileH, height));
            tx = end;
        }
    }
    if (doneCount == static_cast<int>(done.size()))
        turn.reset();  // the frame's copy is no longer needed
}

double PendingAdjustment::CoveredShare() const
{
    std::lock_guard hold(lock);
    return done.empty() ? 1.0 : static_cast<double>(doneCount) / static_cast<double>(done.size());
}

void PendingAdjustment::CorrectRun(int x0, int y0, int x1, int y1)
{
    // The turn writes the pixels first, because the corrections then read and rewrite them in
    // place.
    if (turn)
        turn->Into(picture.GetData(), x0, y0, x1, y1);
    // The correction is limited to the run through the window fields, so pixels outside it are
    // left untouched.
    CIP_RawImg whole(picture.GetData(), picture.GetWidth(), picture.GetHeight());
    ShadingParams window = corrections.shading;
    window.useWindow = 1;
    window.windowX = x0;
    window.windowY = y0;
    window.windowWidth = x1 - x0;
    window.windowHeight = y1 - y0;
    // With both corrections wanted, one combined call applies them; with neither, only the turn is
    // done.
    if (corrections.shade && corrections.balance)
        ImageOps::ApplyShadingAndGains(whole, window, corrections.gains);
    else if (corrections.shade)
        ImageOps::ApplyShading(whole, window);
    else if (corrections.balance)
        ImageOps::ApplyColourMatrixIn(whole, window, corrections.gains);
}
