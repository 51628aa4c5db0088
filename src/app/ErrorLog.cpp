#include "app/ErrorLog.h"

#include <wx/ffile.h>
#include <wx/log.h>

namespace {

// Keeps formatted lines (with their time stamps) until the file exists. Unlike
// wxLogBuffer it never shows them anywhere when it is replaced.
class HeldLines : public wxLog {
public:
    wxString lines;

protected:
    void DoLogText(const wxString& line) override { lines << line << '\n'; }
};

}  // namespace

ErrorLog::~ErrorLog()
{
    Close();
}

void ErrorLog::Hold()
{
    if (m_installed)
        return;
    m_holding = new HeldLines;
    m_previous = wxLog::SetActiveTarget(m_holding);
    m_installed = true;
}

bool ErrorLog::Open(const wxString& path)
{
    Hold();
    m_file.reset(wxFopen(path, "w"));
    FILE* out = m_file ? m_file.get() : stderr;
    const wxString held = m_holding ? static_cast<HeldLines*>(m_holding)->lines : wxString();
    if (!held.empty()) {
        std::fputs(held.utf8_str(), out);
        std::fflush(out);
    }
    m_target = new wxLogStderr(out, wxConvUTF8);
    wxLog::SetActiveTarget(m_target);
    delete m_holding;
    m_holding = nullptr;
    return m_file != nullptr;
}

void ErrorLog::Close()
{
    if (!m_installed)
        return;
    wxLog* ours = m_target ? m_target : m_holding;
    // Only a target that is still active is ours to delete; the toolkit deletes the
    // active target itself when it shuts down.
    if (wxLog::GetActiveTarget() == ours) {
        wxLog::SetActiveTarget(m_previous);
        delete ours;
    }
    m_target = nullptr;
    m_holding = nullptr;
    m_installed = false;
    m_file.reset();
}
