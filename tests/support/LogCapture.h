// Collects the program's log records while it lives, in order, message text only.
#pragma once

#include <wx/log.h>

#include <string>
#include <vector>

class LogCapture : public wxLog {
public:
    // Becomes the active log target and restores the previous one when destroyed, so captures must
    // end in reverse order.
    LogCapture() : m_previous(wxLog::SetActiveTarget(this)) {}
    ~LogCapture() override { wxLog::SetActiveTarget(m_previous); }

    std::vector<std::string> messages;

    bool Contains(const std::string& text) const
    {
        for (const std::string& m : messages) {
            if (m == text)
                return true;
        }
        return false;
    }

protected:
    // Level and record info are dropped, so Contains matches the exact full text at any level.
    void DoLogRecord(wxLogLevel, const wxString& msg, const wxLogRecordInfo&) override
    {
        messages.push_back(msg.utf8_string());
    }

private:
    wxLog* m_previous;
};
