#include "gui/common/AccessibleName.h"

#include <wx/window.h>

#ifdef __WXGTK__
#include <dlfcn.h>

#include <cstring>
#endif

namespace {
#ifdef __WXGTK__
// GTK and ATK are loaded with the toolkit; their two calls are looked up once instead of
// building against their headers.
using GetAccessibleFn = void* (*)(void* widget);
using SetNameFn = void (*)(void* accessible, const char* name);

using GetChildrenFn = void* (*)(void* container);
using TypeNameFn = const char* (*)(void* instance);
using FreeListFn = void (*)(void* list);
struct List {  // GLib's GList
    void* data;
    List* next;
    List* prev;
};

void SetWidgetName(void* widget, const wxString& name)
{
    static const auto getAccessible =
        reinterpret_cast<GetAccessibleFn>(dlsym(RTLD_DEFAULT, "gtk_widget_get_accessible"));
    static const auto setName = reinterpret_cast<SetNameFn>(dlsym(RTLD_DEFAULT, "atk_object_set_name"));
    if (!getAccessible || !setName || !widget)
        return;
    if (void* accessible = getAccessible(widget))
        setName(accessible, name.utf8_str());
}

// A slider with value labels is a box around the scale: the scale is what a screen reader
// lands on, so it needs the name as well.
void NameInnerScales(void* widget, const wxString& name)
{
    static const auto typeName = reinterpret_cast<TypeNameFn>(dlsym(RTLD_DEFAULT, "g_type_name_from_instance"));
    static const auto children = reinterpret_cast<GetChildrenFn>(dlsym(RTLD_DEFAULT, "gtk_container_get_children"));
    static const auto freeList = reinterpret_cast<FreeListFn>(dlsym(RTLD_DEFAULT, "g_list_free"));
    if (!typeName || !children || !freeList || !widget || std::strcmp(typeName(widget), "GtkBox") != 0)
        return;
    List* list = static_cast<List*>(children(widget));
    for (List* item = list; item; item = item->next) {
        if (std::strcmp(typeName(item->data), "GtkScale") == 0)
            SetWidgetName(item->data, name);
    }
    freeList(list);
}

void SetToolkitName(wxWindow* window, const wxString& name)
{
    SetWidgetName(window->GetHandle(), name);
    NameInnerScales(window->GetHandle(), name);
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
