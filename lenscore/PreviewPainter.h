// The library's own frame callback for InitPreviewGraph: paints each preview frame,
// stretched, into the program's preview window. Frames arrive on the streaming thread;
// painting happens on the GUI thread, which always gets the newest frame only.
#pragma once

#include "ILenscore.h"

#include <cstdint>
#include <mutex>
#include <vector>

class wxWindow;

class PreviewPainter {
public:
    static PreviewPainter& Instance();

    // Sets g_hwndPreview, the wxWindow* to paint into (null: frames are not painted).
    // The program clears it before it destroys the window.
    static void SetPreviewWindow(void* window);
    static void* PreviewWindow();

    // A FrameCallback. Logs "PreviewBufferCallback(): g_hwndPreview == NULL" without a window.
    static void PreviewBufferCallback(const uint8_t* pixels, int32_t length, const BitmapInfoHeader* header,
                                      const uint8_t* statusBlock);

    // Bottom-up BGR to top-down RGB; false when the header does not describe a 24-bit
    // picture that fits in length bytes.
    static bool DibToRgb(const uint8_t* pixels, int32_t length, const BitmapInfoHeader& header,
                         std::vector<uint8_t>& rgb);

private:
    PreviewPainter() = default;
    void Queue(const uint8_t* pixels, int32_t length, const BitmapInfoHeader& header);
    void PaintNewest();  // GUI thread

    std::mutex lock_;
    wxWindow* window_ = nullptr;          // under lock_
    std::vector<uint8_t> pending_;        // under lock_: newest frame, top-down RGB
    int32_t pendingWidth_ = 0;
    int32_t pendingHeight_ = 0;
    bool paintQueued_ = false;            // under lock_: a paint is on its way to the GUI thread
    std::vector<uint8_t> painting_;       // GUI thread only
};
