/*
 * Moves preview frames from the streaming thread to the GUI thread. PreviewBufferCallback hands
 * each frame to Queue, which converts it into pending_ under lock_ and posts at most one
 * PaintNewest through CallAfter. PaintNewest swaps in the newest frame and draws it scaled to the
 * window. Frames that arrive before the paint runs overwrite pending_, so they are never painted.
 */
#include "PreviewPainter.h"

#include "LenscoreLog.h"
#include "RowCopy.h"

#include <wx/bitmap.h>
#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/window.h>

PreviewPainter& PreviewPainter::Instance()
{
    static PreviewPainter painter;
    return painter;
}

void PreviewPainter::SetPreviewWindow(void* window)
{
    PreviewPainter& painter = Instance();
    std::lock_guard<std::mutex> lock(painter.lock_);
    painter.window_ = static_cast<wxWindow*>(window);
}

void* PreviewPainter::PreviewWindow()
{
    PreviewPainter& painter = Instance();
    std::lock_guard<std::mutex> lock(painter.lock_);
    return painter.window_;
}

void PreviewPainter::PreviewBufferCallback(const uint8_t* pixels, int32_t length, const BitmapInfoHeader* header,
                                           const uint8_t*)
{
    if (!header || !pixels)
        return;
    Instance().Queue(pixels, length, *header);
}

bool PreviewPainter::DibToRgb(const uint8_t* pixels, int32_t length, const BitmapInfoHeader& header,
                              std::vector<uint8_t>& rgb)
{
    if (header.biBitCount != 24 || header.biWidth <= 0 || header.biHeight <= 0 || length < 0)
        return false;
    // Rows are taken as width x 3 bytes with no padding, e.g. 640 x 480 needs 921,600 bytes.
    const size_t bytes = size_t(header.biWidth) * size_t(header.biHeight) * 3;
    if (size_t(length) < bytes)
        return false;
    rgb.resize(bytes);
    RowCopy::FlipSwapRedBlue(pixels, header.biWidth, header.biHeight, rgb.data());
    return true;
}

void PreviewPainter::Queue(const uint8_t* pixels, int32_t length, const BitmapInfoHeader& header)
{
    std::lock_guard<std::mutex> lock(lock_);
    if (!window_) {
        WriteLog("PreviewBufferCallback(): g_hwndPreview == NULL");
        return;
    }
    if (!DibToRgb(pixels, length, header, pending_))
        return;
    pendingWidth_ = header.biWidth;
    pendingHeight_ = header.biHeight;
    // A paint already posted will pick up this newer frame.
    if (paintQueued_)
        return;
    paintQueued_ = true;
    // Queued to the window itself: a window destroyed meanwhile drops the call.
    window_->CallAfter([this] { PaintNewest(); });
}

void PreviewPainter::PaintNewest()
{
    wxWindow* window = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    {
        std::lock_guard<std::mutex> lock(lock_);
        // Cleared under the lock, so a frame arriving after this point posts a new paint.
        paintQueued_ = false;
        window = window_;
        width = pendingWidth_;
        height = pendingHeight_;
        // Swapping hands the frame over without a copy and leaves pending_ free for the next
        // frame.
        painting_.swap(pending_);
    }
    if (!window || painting_.size() < size_t(width) * size_t(height) * 3 || width <= 0 || height <= 0)
        return;
    const wxSize target = window->GetClientSize();
    if (target.x <= 0 || target.y <= 0)
        return;
    // The image borrows painting_'s bytes without taking ownership of them.
    wxImage image(width, height, painting_.data(), true);
    if (target.x != width || target.y != height)
        image = image.Scale(target.x, target.y, wxIMAGE_QUALITY_NEAREST);
    wxClientDC dc(window);
    dc.DrawBitmap(wxBitmap(image), 0, 0);
}
