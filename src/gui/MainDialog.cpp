/*
 * Builds the main frame around one centred status label and starts the digitizer's preview,
 * passing this window. From the result it sets the connected state, the model-based title and the
 * label text. The constructor publishes the window through Global::TheMainDialog and the
 * destructor withdraws it. Losing the device only updates the flag and the label, while closing
 * clears the preview, waits for the graph and saves the user settings.
 */
#include "gui/MainDialog.h"

#include "settings/AppPaths.h"
#include "app/Config.h"
#include "app/LenscoreDelegate.h"
#include "capture/StatusFlags.h"

#include <wx/filename.h>
#include <wx/icon.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/settings.h>

namespace Global {
wxString AppTitle;
MainDialog* TheMainDialog = nullptr;
}

namespace {
// Digitizers reporting a firmware version at or above this value get EnableValue2001 when they
// connect.
constexpr int kFirmwareWithValue2001 = 0x2003;
}

MainDialog::MainDialog(wxWindow* parent)
    : wxFrame(parent, wxID_ANY, Global::AppTitle, wxDefaultPosition, wxSize(700, 650)), m_notifier(*this)
{
    SetMinSize(wxSize(700, 650));
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    m_status = new wxStaticText(this, wxID_ANY, wxString());
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->AddStretchSpacer();
    sizer->Add(m_status, 0, wxALIGN_CENTER | wxALL, 5);
    sizer->AddStretchSpacer();
    SetSizer(sizer);
    Bind(wxEVT_CLOSE_WINDOW, &MainDialog::OnCloseDialog, this);

    LenscoreDelegate& camera = Global::g_camera;
    // A failed start is only warned about; the window is still built and then shows the title
    // alone.
    m_connected = camera.StartPreview(this, nullptr);
    if (!m_connected) {
        // The text and caption use AppTitle as it stands here, before the model is known and the
        // title is assigned below.
        wxMessageBox(Global::AppTitle + _(" can not connect with the digitizer!\nIt is either being used by another "
                                          "application or is not connected."),
                     Global::AppTitle, wxOK | wxICON_WARNING);
    } else {
        if (camera.GetFirmwareVersion() >= kFirmwareWithValue2001)
            camera.EnableValue2001();
        camera.DetectPlusModel();
    }
    // Assigned even without a connection, from whatever IsPlusModel reports then, since
    // DetectPlusModel only runs when connected.
    Global::AppTitle = camera.IsPlusModel() ? "Lumivue KX+" : "Lumivue KX";
    SetTitle(Global::AppTitle);

    wxIcon icon;
    const wxString iconPath = wxFileName(Global::g_paths.imagesDir, "kadrix.png").GetFullPath();
    // A missing or unreadable icon file leaves the default icon in place.
    if (wxFileName::FileExists(iconPath) && icon.LoadFile(iconPath, wxBITMAP_TYPE_PNG))
        SetIcon(icon);

    ShowStatus();
    Centre();
    Global::TheMainDialog = this;
}

MainDialog::~MainDialog()
{
    // Cleared so code that reaches the window through the global, such as the placeholder pages'
    // Next buttons, finds null afterwards.
    Global::TheMainDialog = nullptr;
}

void MainDialog::ShowStatus()
{
    wxString text = Global::AppTitle;
    if (m_connected) {
        // The frame size is asked for only while connected, so after OnDeviceLost the label is the
        // title alone.
        const wxSize size = Global::g_camera.GetCurrentFrameSize();
        text << "\n" << wxString::Format("%d x %d", size.x, size.y);
    }
    m_status->SetLabel(text);
    Layout();
}

void MainDialog::OnDeviceLost()
{
    Global::DeviceLostFlag.Set(true);
    m_connected = false;
    ShowStatus();
}

void MainDialog::OnGraphClosed() {}

void MainDialog::OnCaptureStep(int32_t) {}

void MainDialog::OnCaptureDone(bool, int32_t) {}

// Closing is never refused: the graph is closed and waited for, the settings are saved.
void MainDialog::OnCloseDialog(wxCloseEvent&)
{
    // The preview control is released before the graph is closed and waited for.
    Global::g_camera.ClearPreviewControl();
    Global::g_camera.CloseGraphAndWait();
    Config::SaveUserSettings();
    Destroy();
}
