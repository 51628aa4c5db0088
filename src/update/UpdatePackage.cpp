#include "update/UpdatePackage.h"

#include <wx/fileconf.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/tarstrm.h>
#include <wx/wfstream.h>

#include <sys/stat.h>

#include <memory>
#include <vector>

namespace {

constexpr const char* kSignatureSuffix = "KX.ver";
// The version entry is a few lines; more than this is not read.
constexpr size_t kSignatureLimit = 64 * 1024;

std::vector<char> ReadEntry(wxInputStream& entry)
{
    std::vector<char> bytes(kSignatureLimit);
    entry.Read(bytes.data(), bytes.size());
    bytes.resize(entry.LastRead());
    return bytes;
}

}  // namespace

UpdatePackage UpdatePackage::Read(const wxString& path)
{
    UpdatePackage package;
    struct stat info {};
    if (path.empty() || ::stat(path.fn_str(), &info) != 0)
        return package;
    if (!S_ISREG(info.st_mode)) {
        package.status = Status::NotRegularFile;
        return package;
    }
    package.size = static_cast<uint64_t>(info.st_size);
    if (package.size == 0) {
        package.status = Status::Empty;
        return package;
    }
    package.status = package.ReadSignature(path) ? Status::Ok : Status::NoSignature;
    return package;
}

bool UpdatePackage::ReadSignature(const wxString& path)
{
    // A file that is no tar archive is told as such, not as the toolkit's read errors.
    wxLogNull quiet;
    wxFFileInputStream file(path);
    if (!file.IsOk()) {
        status = Status::Missing;
        return false;
    }
    // Entry names are decoded with the system's own encoding.
    wxTarInputStream tar(file, wxConvLocal);
    for (std::unique_ptr<wxTarEntry> entry(tar.GetNextEntry()); entry; entry.reset(tar.GetNextEntry())) {
        if (entry->IsDir() || !entry->GetInternalName().EndsWith(kSignatureSuffix))
            continue;
        const std::vector<char> bytes = ReadEntry(tar);
        wxMemoryInputStream text(bytes.data(), bytes.size());
        wxFileConfig ini(text);  // byte-order mark, else UTF-8, else the fallback encoding
        ini.SetExpandEnvVars(false);
        modelName = ini.Read("/MODELNAME", wxString());
        version = ini.Read("/VERSION", wxString());
        return true;
    }
    return false;
}
