/*
 * Runs a firmware update from the window side. The chooser yields a package path,
 * CheckUpdatePackage tests it against the camera's firmware version and model and may ask or tell
 * through message boxes, then an UpdateSession runs with a device object and a progress dialog,
 * and the outcome is shown in a final message box. Prompt, device and progress are locals of Run,
 * so the progress dialog is gone when Run returns.
 */
#include "gui/update/FirmwareUpdateFlow.h"

#include "app/LenscoreDelegate.h"
#include "gui/common/AppTitle.h"
#include "update/CheckUpdatePackage.h"
#include "update/DelegateUpdateDevice.h"
#include "update/FirmwareVersion.h"
#include "update/IUpdatePrompt.h"
#include "update/UpdateSession.h"

#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>

#include <memory>

namespace {

class MessageBoxPrompt : public IUpdatePrompt {
public:
    explicit MessageBoxPrompt(wxWindow* parent) : m_parent(parent) {}

    void Tell(const wxString& text, const wxString& caption) override
    {
        wxMessageBox(text, caption, wxOK | wxCENTRE, m_parent);
    }
    bool Ask(const wxString& text, const wxString& caption) override
    {
        // Anything but Yes counts as a no.
        return wxMessageBox(text, caption, wxYES_NO | wxICON_NONE, m_parent) == wxYES;
    }

private:
    wxWindow* m_parent;
};

// The application-modal progress dialog with an abort button, made when first updated.
class ProgressDialogUi : public IUpdateProgress {
public:
    explicit ProgressDialogUi(const wxString& caption) : m_caption(caption) {}
    ~ProgressDialogUi() override { Close(); }

    bool Update(int value) override
    {
        // Made on the first update, so a session that reports no progress shows no dialog; the
        // range is 0 to 100.
        if (!m_dialog) {
            m_dialog = std::make_unique<wxProgressDialog>(m_caption, _("Update..."), 100, nullptr,
                                                          wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_AUTO_HIDE);
        }
        // wxProgressDialog::Update returns false once the abort button was pressed; that answer
        // goes back to the session.
        return m_dialog->Update(value);
    }
    void Yield() override
    {
        // wxTheApp can be null where no application object exists; Yield(true) skips a nested
        // yield when one is already running.
        if (wxTheApp)
            wxTheApp->Yield(true);
    }
    void Close() override { m_dialog.reset(); }

private:
    wxString m_caption;
    std::unique_ptr<wxProgressDialog> m_dialog;
};

}  // namespace

// The file dialog is the chooser until SetPackageChooser replaces it.
FirmwareUpdateFlow::FirmwareUpdateFlow(wxWindow* parent) : m_parent(parent), m_chooser(&FirmwareUpdateFlow::ChoosePackage)
{
}

wxString FirmwareUpdateFlow::ChoosePackage(wxWindow* parent)
{
    wxFileDialog dialog(parent, _("Choose file to update"), wxString(), wxString(), "Update File(*.tar)|*.tar",
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
}

wxString FirmwareUpdateFlow::Caption() const
{
    // The caption is the application title when one is set, otherwise a name chosen by the camera
    // model.
    if (!Global::AppTitle.empty())
        return Global::AppTitle;
    return Global::g_camera.IsPlusModel() ? "Lumivue KX+" : "Lumivue KX";
}

bool FirmwareUpdateFlow::Run()
{
    const wxString package = m_chooser(m_parent);
    // A cancelled dialog ends here and the program keeps running.
    if (package.empty())
        return false;
    const bool plus = Global::g_camera.IsPlusModel() != 0;
    MessageBoxPrompt prompt(m_parent);
    FirmwareVersion offered;
    // A package the check refuses returns false before any device object exists.
    if (!CheckUpdatePackage(package, Global::g_camera.GetFirmwareVersion(), plus, prompt, &offered))
        return false;
    wxLogStatus("OnUpdate: updating from %s", package);
    DelegateUpdateDevice device;
    ProgressDialogUi progress(Caption());
    UpdateSession session(device, progress);
    // The path reaches the session in the file-name encoding given by fn_str.
    const UpdateSession::Outcome outcome = session.Run(std::string(package.fn_str()), offered);
    const bool started = outcome.result != UpdateSession::Result::NotStarted;
    // A refusal leaves the program running: the person is told that nothing changed.
    wxMessageBox(UpdateSession::ResultText(outcome, plus), Caption(),
                 wxOK | (started ? wxICON_INFORMATION : wxICON_WARNING), m_parent);
    return started;
}
