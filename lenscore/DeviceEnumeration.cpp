/*
 * Builds device records from the enumerator. Each device path is upper-cased, name and path are
 * copied into fixed fields, a kind is derived by searching the path for the listed USB identifier
 * texts, and the distinct frame sizes are collected. FindCaptureDevice enumerates again and
 * rebuilds each live record the same way, so names and cut paths compare like for like.
 */
#include "DeviceEnumeration.h"

#include "CameraEnumerator.h"

#include <algorithm>
#include <cwctype>

namespace {

struct KindPattern {
    int32_t kind;
    const wchar_t* text;
};

// Search order matters: the first text found wins.
constexpr KindPattern kKindPatterns[] = {
    {2, L"USB#VID_1D6B&PID_0102"}, {3, L"USB#VID_1D6B&PID_0103"}, {4, L"USB#VID_1D6B&PID_0180"},
    {5, L"USB#VID_05A9&PID_1550"}, {9, L"USB#VID_058F&PID_5608"}, {6, L"USB#VID_2861&PID_0001"},
    {6, L"USB#VID_2861&PID_0004"}, {7, L"USB#VID_2861&PID_0003"}, {8, L"USB#VID_2861&PID_0002"},
};

std::wstring Upper(std::wstring text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return std::towupper(c); });
    return text;
}

template <size_t N>
void CopyCut(wchar_t (&field)[N], const std::wstring& text)
{
    // Keeps room for the terminator and zero-fills the rest. Example: with N = 8, a 10-character
    // text keeps 7 characters followed by L'\0'.
    size_t length = std::min(text.size(), N - 1);
    std::copy_n(text.begin(), length, field);
    std::fill(field + length, field + N, L'\0');
}

}  // namespace

int32_t ClassifyDeviceKind(const std::wstring& upperPath)
{
    for (const KindPattern& pattern : kKindPatterns) {
        size_t at = upperPath.find(pattern.text);
        // Device paths start with a prefix before "USB#", so a real match is never at 0.
        if (at != std::wstring::npos && at > 0)
            return pattern.kind;
    }
    // Kind 1 is returned when no listed text is found past position 0.
    return 1;
}

bool IsPrivateCapableKind(int32_t kind)
{
    // Of the kinds ClassifyDeviceKind returns, only 1 and 5 give false.
    return kind == 2 || kind == 3 || kind == 4 || kind == 6 || kind == 7 || kind == 8 || kind == 9;
}

bool InsertFrameSize(std::vector<FrameSize>& sizes, FrameSize size)
{
    auto at = sizes.begin();
    // Example: with {640x480, 1280x720}, 800x600 stops at 1280 and goes before it. 640x360 passes
    // 640x480 because its width is not smaller, so equal widths keep their arrival order.
    for (; at != sizes.end(); ++at) {
        if (at->width == size.width && at->height == size.height)
            return false;
        if (size.width < at->width)
            break;
    }
    sizes.insert(at, size);
    return true;
}

HRESULT fnGetOutputSize(CameraDevice* device, std::vector<FrameSize>* sizes)
{
    if (device == nullptr || sizes == nullptr)
        return E_FAIL;
    for (const CameraFormat& format : device->Formats())
        if (format.width > 0 && format.height > 0)
            InsertFrameSize(*sizes, FrameSize{format.width, format.height});
    return S_OK;
}

void FillDeviceRecord(DeviceRecord& record, CameraDevice& device)
{
    std::wstring path = Upper(device.DevicePath());
    CopyCut(record.friendlyName, device.FriendlyName());
    CopyCut(record.devicePath, path);
    // The kind is classified from the cut path stored in the record, so a text lying beyond the
    // field's length is not seen.
    record.kind = ClassifyDeviceKind(std::wstring(record.devicePath));
    record.privateCapable = IsPrivateCapableKind(record.kind) ? 1 : 0;
    record.sizes.clear();
}

int32_t fnEnumDevices(DeviceList* list)
{
    if (list == nullptr)
        return 0;
    list->clear();
    for (std::unique_ptr<CameraDevice>& device : CameraEnumerator::EnumerateAll()) {
        DeviceRecord record{};
        FillDeviceRecord(record, *device);
        // fnGetOutputSize fails only for null arguments, and both are non-null here, so every
        // enumerated device is kept.
        if (fnGetOutputSize(device.get(), &record.sizes) == S_OK)
            list->push_back(std::move(record));
    }
    return static_cast<int32_t>(list->size());
}

std::unique_ptr<CameraDevice> FindCaptureDevice(const DeviceRecord& record)
{
    std::wstring wantedName(record.friendlyName);
    std::wstring wantedPath = Upper(std::wstring(record.devicePath));
    for (std::unique_ptr<CameraDevice>& device : CameraEnumerator::EnumerateAll()) {
        DeviceRecord live{};
        FillDeviceRecord(live, *device);
        // Both paths are upper-cased and cut to the same field length before the containment test.
        // The friendly name must match exactly.
        if (wantedName == live.friendlyName && std::wstring(live.devicePath).find(wantedPath) != std::wstring::npos)
            return std::move(device);
    }
    return nullptr;
}
