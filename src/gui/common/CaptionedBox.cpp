#include "gui/common/CaptionedBox.h"

wxStaticBoxSizer* CaptionedBox::Make(wxWindow* parent, const wxString& caption, int orient)
{
    auto* sizer = new wxStaticBoxSizer(orient, parent, caption);
    if (!caption.empty()) {
        wxStaticBox* box = sizer->GetStaticBox();
        // Minimum width is the caption's text width plus the margin in device pixels; -1 leaves
        // the height to the contents.
        sizer->SetMinSize(wxSize(box->GetTextExtent(caption).x + box->FromDIP(kCaptionMargin), -1));
    }
    return sizer;
}
