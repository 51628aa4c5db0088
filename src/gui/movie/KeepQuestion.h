// The question asked before a combine ("do you wish to keep the individual image
// files?") and what each answer leads to, without a display.
#pragma once

#include <cstdint>

#include <wx/string.h>

class KeepQuestion {
public:
    enum class Answer { kYes, kNo, kCancel };

    struct Outcome {
        bool combine = false;       // the combine runs at all
        bool deleteFrames = false;  // after a successful combine
        bool savePlan = false;      // after a successful combine
    };

    // Yes keeps the frame files, No deletes them after a good combine, Cancel ends here.
    // With "/Debug/CombineNoDel" = 1 nothing is deleted and the plan file is not written.
    static Outcome After(Answer answer, int combineNoDel);
    // "%.2fGB" of bytes / 2^30 when that exceeds 1, else "%.2fMB" of bytes / 2^20.
    static wxString SizeText(uint64_t bytes);
    // The translated question naming the plan folder where the frames are and their size.
    static wxString Text(const wxString& planFolder, uint64_t frameBytes);
};
