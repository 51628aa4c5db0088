// A box sizer with a caption that is never narrower than its caption: the toolkit sizes a
// box by its contents only, so a long (translated) caption over a small button would be cut.
#pragma once

#include <wx/sizer.h>
#include <wx/statbox.h>

class CaptionedBox {
public:
    // Room the box's frame takes on both sides of its caption.
    static constexpr int kCaptionMargin = 16;

    static wxStaticBoxSizer* Make(wxWindow* parent, const wxString& caption, int orient = wxVERTICAL);
};
