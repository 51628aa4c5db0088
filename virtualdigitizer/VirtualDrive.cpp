/*
 * Plays the digitizer's update-mode drive as a folder tree. Mount builds a volume folder holding a
 * marker file, removable flags under sys paths, and a mount table line naming the volume as vfat.
 * It then starts a watcher thread that polls every 100 ms for a cancel file or a copied update
 * package. Once the package size holds steady, the watcher reads the version from the package's
 * KX.ver entry, unmounts, waits about a second and reports through done; cancelling reports -1.
 * The destructor stops the watcher and joins it.
 */
#include "VirtualDrive.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kMarker = "Kadrix.dat";
constexpr const char* kPackage = "update.tar";
constexpr const char* kCancel = "UpdateCancel.dat";
constexpr auto kPoll = std::chrono::milliseconds(100);
constexpr int kFlashPolls = 10;  // the loader "writes the firmware" for about a second

// A path as /proc/self/mountinfo writes it: blanks, newlines and backslashes as octal escapes.
std::string MountField(const std::string& path)
{
    std::string field;
    for (char c : path) {
        // For example, "/tmp/my drive" becomes "/tmp/my\040drive", since 040 is the octal code of
        // a space.
        if (c == ' ' || c == '\t' || c == '\n' || c == '\\') {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\%03o", static_cast<unsigned>(static_cast<unsigned char>(c)));
            field += escape;
        } else {
            field += c;
        }
    }
    return field;
}

bool WriteText(const fs::path& path, const std::string& text)
{
    std::ofstream file(path, std::ios::trunc);
    file << text;
    return bool(file);
}

bool MakePrivateFolder(const fs::path& path)
{
    std::error_code error;
    // create_directories also succeeds when the folder already exists, so a repeated Mount reuses
    // it.
    fs::create_directories(path, error);
    if (error)
        return false;
    ::chmod(path.c_str(), 0700);
    return true;
}

uint64_t ParseOctal(const char* field, size_t width)
{
    uint64_t value = 0;
    // Stops at the first byte that is not an octal digit, such as the NUL or space that ends a tar
    // number field: "0000144" gives 100.
    for (size_t i = 0; i < width && field[i] >= '0' && field[i] <= '7'; ++i)
        value = value * 8 + uint64_t(field[i] - '0');
    return value;
}

int LeadingNumber(const std::string& text)
{
    int value = 0;
    for (char c : text) {
        // Stopping once the value passes 0xFFFFF keeps value × 10 + 9 far below int's limit; "12b"
        // gives 12.
        if (c < '0' || c > '9' || value > 0xFFFFF)
            break;
        value = value * 10 + (c - '0');
    }
    return value;
}

int32_t VersionFromText(std::string text)
{
    if (!text.empty() && text[0] == 'V')
        text.erase(0, 1);
    size_t point = text.find('.');
    if (text.empty() || text[0] < '0' || text[0] > '9')
        return -1;
    int major = LeadingNumber(text);
    int minor = point == std::string::npos ? 0 : LeadingNumber(text.substr(point + 1));
    // Packs major and minor into 12 bits each: "V2.3" gives 2 << 12 | 3 = 0x2003.
    return int32_t((major & 0xFFF) << 12 | (minor & 0xFFF));
}

int32_t VersionFromIni(const std::string& text)
{
    std::stringstream stream(text);
    std::string line;
    while (std::getline(stream, line)) {
        size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        std::string key = line.substr(0, equals);
        std::string value = line.substr(equals + 1);
        auto trim = [](std::string& s) {
            s.erase(0, s.find_first_not_of(" \t\r"));
            s.erase(s.find_last_not_of(" \t\r") + 1);
        };
        trim(key);
        trim(value);
        // The first line whose trimmed key is VERSION decides; sections are not tracked, so the
        // key counts wherever it stands.
        if (key == "VERSION")
            return VersionFromText(value);
    }
    return -1;
}

}  // namespace

VirtualDrive::VirtualDrive(std::string baseFolder) : m_base(std::move(baseFolder)) {}

VirtualDrive::~VirtualDrive()
{
    // Setting m_stop makes the watcher leave within one poll, so the join below returns.
    m_stop = true;
    JoinWatcher();
}

std::string VirtualDrive::DefaultBaseFolder()
{
    // Order of choice: LENSCORE_VIRTUAL_DRIVE_DIR, then a subfolder of XDG_RUNTIME_DIR, then
    // HOME's .cache, then the working directory.
    if (const char* dir = std::getenv("LENSCORE_VIRTUAL_DRIVE_DIR"); dir && *dir)
        return dir;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return std::string(runtime) + "/kadrix-virtual-drive";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : ".") + "/.cache/kadrix-virtual-drive";
}

bool VirtualDrive::Mount(UpdateDone done)
{
    // A watcher left from an earlier mount must finish before its volume is wiped and replaced.
    JoinWatcher();
    fs::path base(m_base);
    std::error_code error;
    // Clearing the volume drops any package or cancel file from an earlier session before the
    // marker is written.
    fs::remove_all(base / "volume", error);
    bool ok = MakePrivateFolder(base) && MakePrivateFolder(base / "volume") &&
              MakePrivateFolder(base / "sys/dev/block/0:77") && MakePrivateFolder(base / "sys/block/vkadrix0") &&
              WriteText(base / "sys/dev/block/0:77/removable", "1\n") &&
              WriteText(base / "sys/block/vkadrix0/removable", "1\n") &&
              WriteText(base / "volume" / kMarker, "KADRIX\n");
    ok = ok && WriteText(base / "mountinfo", "77 1 0:77 / " + MountField(VolumeFolder()) +
                                                 " rw,nosuid,nodev,relatime - vfat /dev/vkadrix0 rw\n");
    // On failure no watcher starts and m_mounted stays as it was; folders already made are left in
    // place.
    if (!ok)
        return false;
    m_mounted = true;
    // m_stop must be false before the thread starts, or Watch would leave at once.
    m_stop = false;
    // The thread member is written under m_threadMutex, the same lock JoinWatcher reads it under.
    std::lock_guard<std::mutex> lock(m_threadMutex);
    m_watcher = std::thread(&VirtualDrive::Watch, this, std::move(done));
    return true;
}

void VirtualDrive::Watch(UpdateDone done)
{
    fs::path volume(VolumeFolder());
    std::uintmax_t lastSize = 0;
    int stablePolls = 0;
    while (!m_stop) {
        std::this_thread::sleep_for(kPoll);
        std::error_code error;
        // A cancel file wins over a package seen in the same poll, and done receives -1.
        if (fs::exists(volume / kCancel, error)) {
            Unmount();
            done(-1);
            return;
        }
        std::uintmax_t size = fs::file_size(volume / kPackage, error);
        if (error || size == 0) {
            stablePolls = 0;
            continue;
        }
        // The copy is finished when the size stays the same for a few polls.
        stablePolls = size == lastSize ? stablePolls + 1 : 0;
        lastSize = size;
        if (stablePolls < 3)
            continue;
        int32_t version = PackageVersion((volume / kPackage).string());
        Unmount();
        for (int i = 0; i < kFlashPolls && !m_stop; ++i)
            std::this_thread::sleep_for(kPoll);
        // done runs on the watcher thread, and it is called even when m_stop cut the flash wait
        // short.
        done(version);
        return;
    }
}

void VirtualDrive::Unmount()
{
    std::error_code error;
    fs::remove(fs::path(MountTable()), error);
    fs::remove_all(fs::path(VolumeFolder()), error);
    m_mounted = false;
}

void VirtualDrive::JoinWatcher()
{
    std::lock_guard<std::mutex> lock(m_threadMutex);
    // On the watcher thread itself, for example from inside done, joining would wait on itself, so
    // the thread is detached instead.
    if (m_watcher.joinable() && m_watcher.get_id() != std::this_thread::get_id())
        m_watcher.join();
    else if (m_watcher.joinable())
        m_watcher.detach();
}

int32_t VirtualDrive::PackageVersion(const std::string& tarPath)
{
    std::ifstream file(tarPath, std::ios::binary);
    char header[512];
    // Walks 512-byte tar headers, each followed by its entry's data; an empty name marks the end,
    // and a file that does not open fails the first read and gives -1.
    while (file.read(header, sizeof header)) {
        if (header[0] == '\0')
            break;
        std::string name(header, strnlen(header, 100));
        // A ustar header may carry a prefix field, which is joined in front of the name.
        if (std::memcmp(header + 257, "ustar", 5) == 0 && header[345] != '\0')
            name = std::string(header + 345, strnlen(header + 345, 155)) + "/" + name;
        uint64_t size = ParseOctal(header + 124, 12);
        bool regular = header[156] == '0' || header[156] == '\0';
        // Only regular entries whose name ends in KX.ver and that are at most 64 KiB are read; a
        // short read gives -1.
        if (regular && name.size() >= 6 && name.compare(name.size() - 6, 6, "KX.ver") == 0 && size <= 65536) {
            std::string text(size_t(size), '\0');
            file.read(text.data(), std::streamsize(size));
            return file ? VersionFromIni(text) : -1;
        }
        // Skips the data rounded up to whole blocks: 100 bytes skip 512, and 513 skip 1024.
        file.seekg(std::streamoff((size + 511) / 512 * 512), std::ios::cur);
    }
    return -1;
}
