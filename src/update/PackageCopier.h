// Puts an update package onto the scanner's drive as "update.tar", as one file. The
// scanner's loader takes whatever "update.tar" it finds, so the file only ever appears
// whole: it is written under a temporary name in the drive's root, flushed to the device
// and renamed. A copy that fails or is stopped removes its partial file and leaves an
// empty "UpdateCancel.dat", which tells the loader to give up and restart unchanged.
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <string>

class PackageCopier {
public:
    static constexpr const char* kPackageName = "update.tar";
    static constexpr const char* kCancelName = "UpdateCancel.dat";
    static constexpr const char* kPartialName = "update.part";

    enum class Failure { None, PackageUnreadable, PackageChanged, NoSpace, WriteFailed, Stopped };
    struct Result {
        Failure failure = Failure::None;
        int error = 0;          // errno of the failed call, 0 when none
        uint64_t needed = 0;    // NoSpace: the package's size
        uint64_t available = 0; // NoSpace: the drive's free space
        bool Succeeded() const { return failure == Failure::None; }
    };

    // Called after every block with the bytes written so far; false stops the copy.
    using KeepGoing = std::function<bool(uint64_t written)>;
    // The free bytes of the file system holding a folder; false when unknown.
    using FreeSpace = std::function<bool(const std::string& folder, uint64_t& bytes)>;

    explicit PackageCopier(std::string packagePath);
    void SetKeepGoing(KeepGoing keepGoing) { m_keepGoing = std::move(keepGoing); }
    void SetFreeSpace(FreeSpace freeSpace) { m_freeSpace = std::move(freeSpace); }

    Result CopyTo(const std::string& driveRoot) const;

    // What went wrong, for a person (call on the user-interface thread: it translates).
    static wxString Describe(const Result& result);
    static bool FileSystemFreeSpace(const std::string& folder, uint64_t& bytes);

private:
    Result Copy(int package, uint64_t size, const std::string& driveRoot) const;
    Result WriteWhole(int package, uint64_t size, int target) const;

    std::string m_package;
    KeepGoing m_keepGoing;
    FreeSpace m_freeSpace;
};
