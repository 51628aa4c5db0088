// The firmware package check on any file: the tar read, the version entry's INI text, the
// model and version checks and the question for an older package. The check must end with
// a refusal or a yes, never read past what the file holds; the scanner's version comes from
// the input's last two bytes so both answers of the version comparison are reached.
#include "FuzzInput.h"

#include "update/CheckUpdatePackage.h"
#include "update/IUpdatePrompt.h"

namespace {
class Prompt : public IUpdatePrompt {
public:
    int told = 0;
    int asked = 0;
    void Tell(const wxString&, const wxString&) override { ++told; }
    bool Ask(const wxString&, const wxString&) override
    {
        ++asked;
        return false;
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput::Quiet();
    const std::string path = FuzzInput::WriteFile("package.tar", data, size);
    const int firmware = size >= 2 ? data[size - 2] << 8 | data[size - 1] : 0;
    Prompt prompt;
    const bool goesOn = CheckUpdatePackage(wxString::FromUTF8(path), firmware, size % 2 == 1, prompt);
    // Every "no" is told or asked once; a "yes" (a newer package) is neither.
    if (prompt.told + prompt.asked != (goesOn ? 0 : 1))
        std::abort();
    return 0;
}
