// Short labels ("DPI: 5400") drawn straight into a picture's pixels with a small built-in
// font, so a worker thread can mark a still without a device context of the toolkit.
#pragma once

#include <wx/gdicmn.h>
#include <wx/string.h>

class wxImage;

class StillText {
public:
    static constexpr int kGlyphW = 5;
    static constexpr int kGlyphH = 7;

    // Draws text in black with its top-left corner at `at`, each font dot `scale` pixels
    // square; characters outside the font leave a gap. Clipped to the picture.
    static void Draw(wxImage& image, const wxString& text, const wxPoint& at, int scale);
};
