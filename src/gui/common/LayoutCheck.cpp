/*
 * Walks the shown window tree below a top window and collects one line per problem. A line is
 * added for each labelled text control smaller than its needed size or lying outside the visible
 * area. Another is added for each window whose sizer needs more than its client size. The visible
 * area narrows at each level to the intersection of screen client areas, so a child cut off by any
 * ancestor is caught. Report writes the lines to standard error, or "fits" when there are none.
 */
#include "gui/common/LayoutCheck.h"

#include "gui/common/CaptionedBox.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>

#include <algorithm>
#include <cstdio>

namespace {

wxRect VisibleClientArea(wxWindow* window)
{
    // Screen coordinates make the areas of windows at different depths comparable.
    return wxRect(window->ClientToScreen(wxPoint(0, 0)), window->GetClientSize());
}

wxString Describe(wxWindow* window)
{
    return wxString::Format("%s \"%s\"", window->GetClassInfo()->GetClassName(), window->GetLabel());
}

// The toolkit's cast macro converts before it checks, which the undefined-behaviour check
// reports for every window of another class.
template <class T>
bool Is(const wxWindow* window)
{
    return dynamic_cast<const T*>(window) != nullptr;
}

}  // namespace

std::vector<wxString> LayoutCheck::Clipped(wxWindow* top)
{
    std::vector<wxString> lines;
    // A hidden or null top window gives no lines.
    if (top && top->IsShown())
        Visit(top, VisibleClientArea(top), lines);
    return lines;
}

void LayoutCheck::Report(wxWindow* top, const wxString& where)
{
    const std::vector<wxString> lines = Clipped(top);
    for (const wxString& line : lines)
        std::fprintf(stderr, "layout: %s: %s\n", where.utf8_str().data(), line.utf8_str().data());
    if (lines.empty())
        std::fprintf(stderr, "layout: %s: fits\n", where.utf8_str().data());
    std::fflush(stderr);
}

// A box's best size follows its contents only; its caption needs its own width besides.
wxSize LayoutCheck::NeededSize(wxWindow* window)
{
    wxSize best = window->GetBestSize();
    if (Is<wxStaticBox>(window))
        best.x = std::max(best.x, window->GetTextExtent(window->GetLabel()).x + window->FromDIP(CaptionedBox::kCaptionMargin));
    return best;
}

bool LayoutCheck::HasText(wxWindow* window)
{
    return Is<wxStaticText>(window) || Is<wxButton>(window) || Is<wxCheckBox>(window) ||
           Is<wxRadioButton>(window) || Is<wxChoice>(window) || Is<wxStaticBox>(window) ||
           Is<wxToggleButton>(window);
}

void LayoutCheck::Visit(wxWindow* window, const wxRect& visible, std::vector<wxString>& lines)
{
    for (wxWindow* child : window->GetChildren()) {
        // A hidden child is skipped with its whole subtree; top-level children are windows of
        // their own with their own areas.
        if (!child->IsShown() || child->IsTopLevel())
            continue;
        if (HasText(child) && !child->GetLabel().empty()) {
            const wxSize best = NeededSize(child);
            const wxSize has = child->GetSize();
            // A control that is too small is reported only for its size, not also for its place.
            if (best.x > has.x || best.y > has.y)
                lines.push_back(wxString::Format("%s needs %dx%d, has %dx%d", Describe(child), best.x, best.y,
                                                 has.x, has.y));
            else if (!Is<wxStaticBox>(child) && !visible.Contains(child->GetScreenRect()))
                lines.push_back(Describe(child) + " lies outside the visible area");
        }
        // The sizer check applies to every shown child, with or without text.
        if (wxSizer* sizer = child->GetSizer()) {
            const wxSize needs = sizer->GetMinSize();
            const wxSize has = child->GetClientSize();
            if (needs.x > has.x || needs.y > has.y)
                lines.push_back(wxString::Format("%s needs %dx%d for its contents, has %dx%d", Describe(child),
                                                 needs.x, needs.y, has.x, has.y));
        }
        // The child's subtree is checked against the part of its own client area still visible
        // through all its ancestors.
        Visit(child, visible.Intersect(VisibleClientArea(child)), lines);
    }
}
