#include "update/UpdatePackage.h"

#include <wx/fileconf.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/tarstrm.h>
#include <wx/wfstream.h>

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr const char* kSignatureSuffix = "KX.ver";
constexpr size_t kChunk = 64 * 1024;

// Reads the entry to its end, keeping the bytes in kept when given; the bytes read.
uint64_t ReadToEnd(wxInputStream& entry, std::vector<char>* kept)
{
    std::vector<char> chunk(kChunk);
    uint64_t total = 0;
    for (;;) {
        entry.Read(chunk.data(), chunk.size());
        const size_t got = entry.LastRead();
        if (got == 0)
            return total;
        if (kept)
            kept->insert(kept->end(), chunk.data(), chunk.data() + got);
        total += got;
    }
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
    package.ReadArchive(path);
    return package;
}

void UpdatePackage::ReadArchive(const wxString& path)
{
    // A file that is no tar archive is told as such, not as the toolkit's read errors.
    wxLogNull quiet;
    wxFFileInputStream file(path);
    if (!file.IsOk()) {
        status = Status::Missing;
        return;
    }
    // Entry names are decoded with the system's own encoding.
    wxTarInputStream tar(file, wxConvLocal);
    bool found = false;
    bool tooLarge = false;
    bool whole = true;
    for (std::unique_ptr<wxTarEntry> entry(tar.GetNextEntry()); entry && whole; entry.reset(tar.GetNextEntry())) {
        const bool signature = !found && !entry->IsDir() && entry->GetInternalName().EndsWith(kSignatureSuffix);
        const uint64_t size = static_cast<uint64_t>(std::max<wxFileOffset>(entry->GetSize(), 0));
        std::vector<char> bytes;
        if (signature) {
            found = true;
            tooLarge = size > kSignatureLimit;
        }
        whole = ReadToEnd(tar, signature && !tooLarge ? &bytes : nullptr) == size;
        if (signature && whole && !tooLarge)
            ReadKeys(bytes);
    }
    // Only the archive's end marker ends the walk cleanly: an archive cut after its last
    // whole entry reads as an error too.
    whole = whole && tar.GetLastError() == wxSTREAM_EOF;
    if (!found)
        status = Status::NoSignature;
    else if (!whole)
        status = Status::Damaged;
    else
        status = tooLarge ? Status::SignatureTooLarge : Status::Ok;
}

void UpdatePackage::ReadKeys(const std::vector<char>& signature)
{
    wxMemoryInputStream text(signature.data(), signature.size());
    wxFileConfig ini(text);  // byte-order mark, else UTF-8, else the fallback encoding
    ini.SetExpandEnvVars(false);
    modelName = ini.Read("/MODELNAME", wxString());
    version = ini.Read("/VERSION", wxString());
}
