#include "gui/AccessibleName.h"

#include <wx/window.h>

#ifdef __WXGTK__
#include <dlfcn.h>
#endif

namespace {
#ifdef __WXGTK__
// GTK and ATK are loaded with the toolkit; their two calls are looked up once instead of
// building against their headers.
using GetAccessibleFn = void* (*)(void* widget);
using SetNameFn = void (*)(void* accessible, const char* name);

void SetToolkitName(wxWindow* window, const wxString& name)
{
    static const auto getAccessible =
        reinterpret_cast<GetAccessibleFn>(dlsym(RTLD_DEFAULT, "gtk_widget_get_accessible"));
    static const auto setName = reinterpret_cast<SetNameFn>(dlsym(RTLD_DEFAULT, "atk_object_set_name"));
    void* widget = window->GetHandle();
    if (!getAccessible || !setName || !widget)
        return;
    if (void* accessible = getAccessible(widget))
        setName(accessible, name.utf8_str());
}
#else
void SetToolkitName(wxWindow*, const wxString&) {}
#endif
}

void AccessibleName::Set(wxWindow* window, const wxString& name)
{
    if (!window)
        return;
    window->SetName(name);
    SetToolkitName(window, name);
}
