// What an update package says about itself. The package is a tar archive; only the first
// entry whose name ends in "KX.ver" is read (a folder in front is allowed), as INI text
// with the top-level keys MODELNAME and VERSION. Every other entry is read to its end too,
// so a cut or damaged archive is found before it reaches the scanner. Nothing is ever
// extracted: the package goes to the scanner as one file.
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <vector>

class UpdatePackage {
public:
    enum class Status {
        Ok,
        Missing,         // cannot be opened or examined (also: deleted meanwhile)
        NotRegularFile,  // a folder, a device, a pipe, ...
        Empty,
        NoSignature,     // not a tar archive, or no "KX.ver" entry
        Damaged,         // the archive ends early or a header is broken
        SignatureTooLarge,  // a "KX.ver" entry of more than kSignatureLimit bytes
    };

    // The version entry is a few lines; a larger one is not read (nor by the scanner).
    static constexpr uint64_t kSignatureLimit = 64 * 1024;

    static UpdatePackage Read(const wxString& path);

    Status status = Status::Missing;
    wxString modelName;  // empty when the key is missing
    wxString version;    // as written, with its "V" if any
    uint64_t size = 0;   // bytes of the package file

private:
    void ReadArchive(const wxString& path);
    void ReadKeys(const std::vector<char>& signature);
};
