// The frame both service dialogs share: their content above the standard "OK" and
// "Cancel" buttons (stock ids, so GTK gives them the desktop's labels), sized to fit
// and centred over the parent.
#pragma once

class wxDialog;
class wxWindow;

class ServiceDialogLayout {
public:
    static void Arrange(wxDialog* dialog, wxWindow* content);
};
