/*
 * Checks an update package before it is installed. The package is read and its status is turned
 * into a refusal text. Then its model name and version text are checked, and its version is
 * compared with the scanner's. Each refusal goes to the prompt's Tell and returns false. A version
 * that is not newer is put to the person through Ask, and No also returns false. The offered
 * version is stored in accepted only when the update may go on.
 */
#include "update/CheckUpdatePackage.h"

#include "update/FirmwareVersion.h"
#include "update/IUpdatePrompt.h"
#include "update/UpdatePackage.h"

#include <wx/intl.h>

namespace {

constexpr const char* kModelName = "KADRIX";

// The refusal of a package that cannot be read, or an empty text when it was read.
wxString RefusalOf(const UpdatePackage& package)
{
    // NoSignature leaves the switch and falls through to the last message, as does any status not
    // listed.
    switch (package.status) {
    case UpdatePackage::Status::Ok: return wxString();
    case UpdatePackage::Status::Missing: return _("The update file cannot be read.");
    case UpdatePackage::Status::NotRegularFile: return _("The update file is not a regular file.");
    case UpdatePackage::Status::Empty: return _("The update file is empty.");
    case UpdatePackage::Status::Damaged: return _("The update file is damaged or incomplete.");
    case UpdatePackage::Status::SignatureTooLarge:
        return _("The update file's version entry \"KX.ver\" is too large (more than 64 KiB).");
    case UpdatePackage::Status::NoSignature: break;
    }
    return _("Update signature is missing.");
}

bool AskNotNewer(const wxString& version, const FirmwareVersion& current, bool plusModel, IUpdatePrompt& prompt)
{
    const wxString text =
        _("The version is not newer than the current one, do you want to update ? \n\n") +
        wxString::Format(_("Model Name: %s \nUpdate Version: %s \nCurrent Version: %s \n"),
                         plusModel ? "KADRIX+" : "KADRIX", version, current.Text());
    return prompt.Ask(text, plusModel ? _("Lumivue KX+") : _("Lumivue KX"));
}

}  // namespace

bool CheckUpdatePackage(const wxString& path, int firmware, bool plusModel, IUpdatePrompt& prompt,
                        FirmwareVersion* accepted)
{
    const UpdatePackage package = UpdatePackage::Read(path);
    if (const wxString refusal = RefusalOf(package); !refusal.empty()) {
        prompt.Tell(refusal, _("Message"));
        return false;
    }
    if (package.modelName != kModelName) {
        prompt.Tell(_("Invalid model name: ") + package.modelName, _("Message"));
        return false;
    }
    // One leading V is dropped, so "V2.010" and "2.010" give the same version. The refusal below
    // still shows the text as packaged.
    const wxString version = FirmwareVersion::WithoutPrefix(package.version);
    FirmwareVersion offered;
    if (!FirmwareVersion::FromPackageText(version, offered)) {
        prompt.Tell(_("Invalid version: ") + package.version, _("Message"));
        return false;
    }
    const FirmwareVersion current = FirmwareVersion::FromDevice(firmware);
    // Equal counts as not newer. A device value of (2 << 12) | 10 gives 2.010, and a package
    // "2.010" then triggers the question.
    if (current.Value() >= offered.Value() && !AskNotNewer(version, current, plusModel, prompt))
        return false;
    if (accepted)
        *accepted = offered;
    return true;
}
