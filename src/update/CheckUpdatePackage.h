// The check before an update: the package must be a non-empty regular file, a whole tar
// archive with a version entry naming the right model, and newer than the scanner's firmware, or
// the person must agree to install an older or equal one. Every refusal is told through
// the prompt; true when the update may go on.
#pragma once

#include <wx/string.h>

class FirmwareVersion;
class IUpdatePrompt;

// firmware: the scanner's version as GetFirmwareVersion() reports it. accepted, when given,
// receives the package's version once the update may go on.
bool CheckUpdatePackage(const wxString& path, int firmware, bool plusModel, IUpdatePrompt& prompt,
                        FirmwareVersion* accepted = nullptr);
