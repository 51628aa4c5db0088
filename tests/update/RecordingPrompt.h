// The person at the update, as a recorder: what was told and asked, and a fixed answer.
#pragma once

#include "update/IUpdatePrompt.h"

#include <string>
#include <vector>

class RecordingPrompt : public IUpdatePrompt {
public:
    explicit RecordingPrompt(bool answer = false) : answer(answer) {}

    void Tell(const wxString& text, const wxString& caption) override
    {
        told.push_back(text.utf8_string());
        captions.push_back(caption.utf8_string());
    }
    bool Ask(const wxString& text, const wxString& caption) override
    {
        asked.push_back(text.utf8_string());
        captions.push_back(caption.utf8_string());
        return answer;
    }

    bool answer;
    std::vector<std::string> told;
    std::vector<std::string> asked;
    std::vector<std::string> captions;
};
