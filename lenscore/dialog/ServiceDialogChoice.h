// Which window ShowPropertyDialog opens for the controller's state: none without an
// open graph, a notify target or a GUI thread; the device's own property page for a
// generic camera (kind 1) whose device is there; the tabbed dialog for every other kind
// once the property cache is set.
#pragma once

#include <cstdint>

enum class ServiceDialog { None, FilterPage, PropertyTabs };

struct ServiceDialogState {
    bool guiThread = false;     // on the GUI thread of a running wx GUI application
    bool alreadyOpen = false;   // a service dialog is already shown
    int32_t graphState = 0;
    int32_t deviceKind = 0;
    bool deviceOpen = false;    // the capture device (the filter) exists
    bool notifySet = false;
    bool cacheSet = false;
};

ServiceDialog ChooseServiceDialog(const ServiceDialogState& state);
