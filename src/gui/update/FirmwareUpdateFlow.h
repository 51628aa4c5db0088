// The window side of a firmware update, behind the plan page's "Update" button: the file
// dialog "Choose file to update", the package check with its messages and question, the
// progress dialog of the copy and reconnect phases (with abort) and the result message.
// Once the scanner has entered update mode the program must close, whatever the result;
// Run() says so and the caller closes the main window, whose close handler shuts down.
#pragma once

#include <wx/string.h>

#include <functional>

class wxWindow;

class FirmwareUpdateFlow {
public:
    // The chosen package, or an empty text when the person cancelled.
    using PackageChooser = std::function<wxString(wxWindow* parent)>;

    explicit FirmwareUpdateFlow(wxWindow* parent);

    // Tests and scripted runs name the package without the file dialog.
    void SetPackageChooser(PackageChooser chooser) { m_chooser = std::move(chooser); }

    // True when the program must close now.
    bool Run();

    // The file-open dialog "Choose file to update" for "*.tar" files.
    static wxString ChoosePackage(wxWindow* parent);

private:
    wxString Caption() const;

    wxWindow* m_parent;
    PackageChooser m_chooser;
};
